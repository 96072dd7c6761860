! Reads the Hessian file (unit 89, fort.89) as the suite's other programs do:
! an unformatted sequential record with the dimension n, then, when n > 0,
! one record with the n x n matrix. Prints n, then every element as: row,
! column, the 64 bits in hexadecimal; "end" when the file ends after them.
program hess_oracle
  implicit none
  integer :: n, i, j, ios
  real(8), allocatable :: h(:, :)
  integer(8) :: bits
  open (89, file='fort.89', form='unformatted', access='sequential', status='old')
  read (89) n
  write (*, '(i0)') n
  if (n > 0) then
    allocate (h(n, n))
    read (89) h
    do j = 1, n
      do i = 1, n
        bits = transfer(h(i, j), bits)
        write (*, '(i0, 1x, i0, 1x, z16.16)') i, j, bits
      end do
    end do
    deallocate (h)
  end if
  read (89, iostat=ios)
  if (ios < 0) write (*, '(a)') 'end'
  close (89)
end program hess_oracle
