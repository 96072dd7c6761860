! Prints the SCF iteration table with gfortran's runtime: the header, then
! one row per case line of standard input, with the table's formats and its
! letter rules. A case line holds: iter igrid updt diisused nodiis nops icut
! etot de drms errmax (updt is the update flag). The rows must match the
! file layer's table byte for byte.
program itrinfo_oracle
  implicit none
  character(len=10), parameter :: grids = 'CMFUEQEMFG'
  character(len=*), parameter :: head = '(5X,5(2X,A),5X,A,4X,A,2X,A,2X,A)'
  integer :: iter, igrid, iupdt, iused, inodiis, nops, icut, ios
  real(8) :: etot, de, drms, errmax
  character(len=1) :: cupdt, cdiis, cgrid

  write (*, *) ' '
  write (*, head) 'i', 'u', 'd', 'i', 'g', '            '
  write (*, head) 't', 'p', 'i', 'c', 'r', '            ', '      ', '  RMS  ', 'maximum'
  write (*, head) 'e', 'd', 'i', 'u', 'i', '            ', 'energy', 'density', ' DIIS  '
  write (*, head) 'r', 't', 's', 't', 'd', 'total energy', 'change', 'change ', ' error '
  write (*, *) ' '

  do
    read (*, *, iostat=ios) iter, igrid, iupdt, iused, inodiis, nops, icut, etot, de, drms, errmax
    if (ios /= 0) exit
    cupdt = 'N'
    if (iupdt == 1) cupdt = 'Y'
    cdiis = 'N'
    if (iused == 1) cdiis = 'Y'
    if (inodiis == 1) cdiis = 'A'
    cgrid = '?'
    if (igrid >= 1 .and. igrid <= 10) cgrid = grids(igrid:igrid)
    if (nops == 1) then
      icut = 0
      cgrid = 'N'
    end if
    if (iter == 0) then
      write (*, '(A4,3X,A,2X,A,2X,1X,I3,2X,A,F18.11)') 'etot', 'P', cupdt, icut, cgrid, etot
    else if (iter == 1) then
      write (*, '(A4,1X,I3,2X,A,2X,A,I3,2X,A,F18.11,9X,2(1X,1P,E8.1))') 'etot', iter, cupdt, cdiis, &
        icut, cgrid, etot, drms, errmax
    else
      write (*, '(A4,1X,I3,2X,A,2X,A,I3,2X,A,F18.11,3(1X,1P,E8.1))') 'etot', iter, cupdt, cdiis, &
        icut, cgrid, etot, de, drms, errmax
    end if
  end do
end program itrinfo_oracle
