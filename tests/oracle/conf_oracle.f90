! Reads the CI's configuration file and interaction lists as the suite's
! other programs do, and prints what it read.
!
!   conf_oracle list FILE WIDTH COUNT
!     FILE is an unformatted sequential list of COUNT entries of WIDTH
!     integers, 5000 entries a record (one record of no integers when COUNT
!     is 0). Prints "record R N" before the N entries of record R, one
!     entry a line, then "end" when the next READ meets the end of the file.
!   conf_oracle conf FILE LENCONF MAXEXC NCONF
!     FILE is a direct-access file of records of LENCONF four-byte words,
!     LENCONF/(MAXEXC+3) entries a record. Prints per configuration its
!     number, level, pairs, pattern and offset, then "end" when the record
!     after the last cannot be read.
program conf_oracle
  implicit none
  character(len=512) :: mode, file, arg
  integer :: width, count, lenconf, maxexc, nconf
  call get_command_argument(1, mode)
  call get_command_argument(2, file)
  if (mode == 'list') then
    call get_command_argument(3, arg)
    read (arg, *) width
    call get_command_argument(4, arg)
    read (arg, *) count
    call read_list(trim(file), width, count)
  else if (mode == 'conf') then
    call get_command_argument(3, arg)
    read (arg, *) lenconf
    call get_command_argument(4, arg)
    read (arg, *) maxexc
    call get_command_argument(5, arg)
    read (arg, *) nconf
    call read_conf(trim(file), lenconf, maxexc, nconf)
  else
    write (*, '(a)') 'usage: conf_oracle list|conf ...'
    stop 1
  end if
contains
  subroutine read_list(name, width, count)
    character(len=*), intent(in) :: name
    integer, intent(in) :: width, count
    integer, allocatable :: buf(:)
    integer :: nrec, irec, n, i, ios
    allocate (buf(width * 5000))
    open (10, file=name, form='unformatted', access='sequential', status='old')
    nrec = max(1, (count + 4999) / 5000)
    do irec = 1, nrec
      n = min(5000, count - (irec - 1) * 5000)
      read (10) (buf(i), i = 1, width * n)
      write (*, '(a, 1x, i0, 1x, i0)') 'record', irec, n
      do i = 1, n
        write (*, '(*(i0, :, 1x))') buf((i - 1) * width + 1:i * width)
      end do
    end do
    read (10, iostat=ios)
    if (ios < 0) write (*, '(a)') 'end'
    close (10)
  end subroutine read_list

  subroutine read_conf(name, lenconf, maxexc, nconf)
    character(len=*), intent(in) :: name
    integer, intent(in) :: lenconf, maxexc, nconf
    integer, allocatable :: iocc(:)
    integer :: w, cpr, c, irec, loaded, k, m, ios
    allocate (iocc(lenconf))
    w = maxexc + 3
    cpr = lenconf / w
    ! gfortran counts the record length of unformatted direct files in bytes.
    open (11, file=name, form='unformatted', access='direct', recl=4 * lenconf, status='old')
    loaded = 0
    do c = 1, nconf
      irec = (c - 1) / cpr + 1
      if (irec /= loaded) then
        read (11, rec=irec) iocc
        loaded = irec
      end if
      k = (c - 1 - (irec - 1) * cpr) * w
      m = iocc(k + 1)
      write (*, '(*(i0, :, 1x))') c, m, iocc(k + 2:k + 1 + m), iocc(k + maxexc + 2), iocc(k + maxexc + 3)
    end do
    read (11, rec=loaded + 1, iostat=ios) iocc
    if (ios /= 0) write (*, '(a)') 'end'
    close (11)
  end subroutine read_conf
end program conf_oracle
