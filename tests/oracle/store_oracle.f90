! Reads the strip file of the matrix store (unit 81, fort.81) by plain
! direct access, as the suite's other programs do, and prints every real of
! every record as: record, position, the 64 bits in hexadecimal.
! Standard input: nfb, mtrip and the number of records.
program store_oracle
  implicit none
  integer :: nfb, mtrip, nrec, irec, i, m
  real(8), allocatable :: x(:)
  integer(8) :: bits
  read (*, *) nfb, mtrip, nrec
  m = nfb * mtrip
  allocate (x(m))
  ! gfortran counts the record length of unformatted direct files in bytes.
  open (81, file='fort.81', form='unformatted', access='direct', recl=8 * m, status='old')
  do irec = 1, nrec
    read (81, rec=irec) x
    do i = 1, m
      bits = transfer(x(i), bits)
      write (*, '(i0, 1x, i0, 1x, z16.16)') irec, i, bits
    end do
  end do
  close (81)
  deallocate (x)
end program store_oracle
