! Independent reader and writer of the state file and reader of the
! run-flags file, with gfortran's own unformatted and list-directed I/O.
!
!   state_oracle read FILE        first entries with plain READs, then the
!                                 remaining records skipped one by one;
!                                 prints one value per line and the count
!   state_oracle rewrite IN OUT   copies every record of IN (parsed as a
!                                 stream) with sequential WRITEs into OUT,
!                                 entry 2 rewritten with iout2 = 66 (a unit
!                                 of none of the programs' own files)
!   state_oracle runflags FILE    reads the six records list-directed and
!                                 prints every value, one per line
program state_oracle
  implicit none
  character(len=16) :: mode
  character(len=512) :: a1, a2
  call get_command_argument(1, mode)
  call get_command_argument(2, a1)
  call get_command_argument(3, a2)
  select case (trim(mode))
  case ('read')
    call read_state(trim(a1))
  case ('rewrite')
    call rewrite_state(trim(a1), trim(a2))
  case ('runflags')
    call read_runflags(trim(a1))
  case default
    stop 2
  end select
contains
  subroutine read_state(fname)
    character(len=*), intent(in) :: fname
    integer(4) :: ioerr, iout, iout2, molsize(7), basdim(7), ncomln, ios, nrec
    character(len=256) :: jobnam, hdr(14), com(20)
    open(50, file=fname, form='unformatted', access='sequential', status='old')
    read(50) ioerr
    read(50) iout, iout2
    read(50) molsize
    read(50) basdim
    read(50) ncomln
    read(50) jobnam, hdr, com
    nrec = 6
    do
      read(50, iostat=ios)
      if (ios /= 0) exit
      nrec = nrec + 1
    end do
    close(50)
    write(*, '(I0)') ioerr, iout, iout2, molsize, basdim, ncomln
    write(*, '(A)') trim(jobnam)
    write(*, '(A)') trim(com(20))
    write(*, '(I0)') nrec
  end subroutine

  subroutine rewrite_state(fin, fout)
    character(len=*), intent(in) :: fin, fout
    integer(4) :: n, m, ios, k, iout, iout2
    character(len=:), allocatable :: buf
    open(10, file=fin, access='stream', form='unformatted', status='old')
    open(11, file=fout, form='unformatted', access='sequential', status='replace')
    k = 0
    do
      read(10, iostat=ios) n
      if (ios /= 0) exit
      if (allocated(buf)) deallocate(buf)
      allocate(character(len=n) :: buf)
      if (n > 0) read(10) buf
      read(10) m
      if (m /= n) stop 3
      k = k + 1
      if (k == 2) then
        iout = transfer(buf(1:4), iout)
        iout2 = 66
        write(11) iout, iout2
      else
        write(11) buf
      end if
    end do
    close(10)
    close(11)
  end subroutine

  subroutine read_runflags(fname)
    character(len=*), intent(in) :: fname
    integer(4) :: r1(3), r3, r4(6), r5(34), iopt(500), ip(500)
    real(8) :: r2(2), opt(500)
    integer :: i
    open(22, file=fname, form='formatted', status='old')
    read(22, *) r1
    read(22, *) r2
    read(22, *) r3
    read(22, *) r4
    read(22, *) r5
    read(22, *) opt, iopt, ip
    close(22)
    write(*, '(I0)') r1
    write(*, '(ES25.17)') r2
    write(*, '(I0)') r3, r4, r5
    write(*, '(ES25.17)') (opt(i), i = 1, 500)
    write(*, '(I0)') iopt, ip
  end subroutine
end program
