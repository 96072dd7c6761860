! Reads the basis tables of a state file with gfortran's own sequential
! unformatted READs, record by record as the suite's other programs read
! it: the units and the counts (entries 1 to 4, each record read with its
! full list), entries 5 to 10 passed over, then the exponents (entry 11)
! and the contraction coefficients (entry 12), one record of nsh reals per
! atom, and the rest of the file record by record to its end.
!
!   basis_state_oracle FILE NSH
!
! Prints, one item a line:
!   counts NATOM NFB
!   first F          the first exponent of atom 1, in f0.7
!   zash IA I BITS   every exponent, the 64 bits in hexadecimal
!   coef IA I BITS   every coefficient, likewise
!   records N        the records of the whole file
program basis_state_oracle
  implicit none
  character(len=512) :: fname, arg
  integer(4) :: ioerr, iout, iout2, molsize(7), nfb, nbasx(6)
  integer :: nsh, natom, ia, i, k, ios, nrec
  real(8), allocatable :: zash(:, :), coef(:, :)
  integer(8) :: bits
  call get_command_argument(1, fname)
  call get_command_argument(2, arg)
  read (arg, *) nsh
  open (50, file=trim(fname), form='unformatted', access='sequential', status='old', action='read')
  read (50) ioerr
  read (50) iout, iout2
  read (50) molsize
  read (50) nfb, nbasx
  do k = 5, 10
    read (50)
  end do
  natom = molsize(1)
  allocate (zash(nsh, natom), coef(nsh, natom))
  do ia = 1, natom
    read (50) (zash(i, ia), i = 1, nsh)
  end do
  do ia = 1, natom
    read (50) (coef(i, ia), i = 1, nsh)
  end do
  nrec = 10 + 2 * natom
  do
    read (50, iostat=ios)
    if (ios /= 0) exit
    nrec = nrec + 1
  end do
  close (50)
  write (*, '(a, 1x, i0, 1x, i0)') 'counts', natom, nfb
  if (natom > 0) write (*, '(a, 1x, f0.7)') 'first', zash(1, 1)
  do ia = 1, natom
    do i = 1, nsh
      bits = transfer(zash(i, ia), bits)
      write (*, '(a, 1x, i0, 1x, i0, 1x, z16.16)') 'zash', ia, i, bits
    end do
  end do
  do ia = 1, natom
    do i = 1, nsh
      bits = transfer(coef(i, ia), bits)
      write (*, '(a, 1x, i0, 1x, i0, 1x, z16.16)') 'coef', ia, i, bits
    end do
  end do
  write (*, '(a, 1x, i0)') 'records', nrec
  deallocate (zash, coef)
end program basis_state_oracle
