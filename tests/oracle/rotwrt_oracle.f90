! Reads the bond-frame rotation file (unit 61, fort.61) by plain direct
! access, as the suite's other programs do: each record is the direction of
! an atom pair, then the p (3 x 3), d (6 x 6), f (10 x 10) and g (15 x 15)
! rotations. Standard input: the number of records. Prints every element
! as: record, item (v, p, d, f, g), row, column, the 64 bits in
! hexadecimal; then "end" when the record after the last cannot be read.
program rotwrt_oracle
  implicit none
  integer :: nrec, irec, i, j, ios
  real(8) :: v(3), p(3, 3), d(6, 6), f(10, 10), g(15, 15)
  read (*, *) nrec
  ! gfortran counts the record length of unformatted direct files in bytes:
  ! 746 four-byte words.
  open (61, file='fort.61', form='unformatted', access='direct', recl=4 * 746, status='old')
  do irec = 1, nrec
    read (61, rec=irec) v, p, d, f, g
    do i = 1, 3
      call put(irec, 'v', i, 1, v(i))
    end do
    do j = 1, 3
      do i = 1, 3
        call put(irec, 'p', i, j, p(i, j))
      end do
    end do
    do j = 1, 6
      do i = 1, 6
        call put(irec, 'd', i, j, d(i, j))
      end do
    end do
    do j = 1, 10
      do i = 1, 10
        call put(irec, 'f', i, j, f(i, j))
      end do
    end do
    do j = 1, 15
      do i = 1, 15
        call put(irec, 'g', i, j, g(i, j))
      end do
    end do
  end do
  read (61, rec=nrec + 1, iostat=ios) v
  if (ios /= 0) write (*, '(a)') 'end'
  close (61)
contains
  subroutine put(irec, item, i, j, x)
    integer, intent(in) :: irec, i, j
    character, intent(in) :: item
    real(8), intent(in) :: x
    integer(8) :: bits
    bits = transfer(x, bits)
    write (*, '(i0, 1x, a, 1x, i0, 1x, i0, 1x, z16.16)') irec, item, i, j, bits
  end subroutine put
end program rotwrt_oracle
