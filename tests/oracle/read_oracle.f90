! Reads the cases of read_cases.txt with gfortran's own runtime and prints
! what it got; read_table.cpp does the same through the file layer and the
! two outputs must be identical byte for byte.
!   w|word|            one field read with many edit descriptors, the field
!                      width being the length of the word
!   l|kinds|input|     a list-directed read
!   f|format|kinds|input|  a formatted read
!   n|count|           count pseudo-random reals written with a few formats
!                      (the sequence of format_table.cpp) and read back
! kinds: one letter per target: r real(8), i integer(4), j integer(8),
! c character(6), s character(2), l logical; at most 8 targets. In the input "\t" is a tab
! and "\n" separates records. Each read prints "ok" or "end" followed by
! every target (reals as their bit pattern), or "error" alone (the targets
! are undefined after an error).
! Usage: read_oracle <output file> <case file>
program read_oracle
  implicit none
  character(len=512) :: line, arg
  character(len=200) :: word, recs(10)
  character(len=64) :: fmt, kinds
  integer :: u, cu, ios, n, p1, p2, p3, nrec, iw, cnt, i, j
  integer(8) :: st
  real(8) :: x
  real(8), parameter :: sc(25) = [1d-12, 1d-11, 1d-10, 1d-9, 1d-8, 1d-7, 1d-6, 1d-5, 1d-4, &
       1d-3, 1d-2, 1d-1, 1d0, 1d1, 1d2, 1d3, 1d4, 1d5, 1d6, 1d7, 1d8, 1d9, 1d10, 1d11, 1d12]
  character(len=16), parameter :: wf(5) = [character(len=16) :: '(es25.17)', '(f20.6)', '(es12.4)', &
       '(g0)', '(1pd24.15)']
  character(len=24), parameter :: wd(13) = [character(len=24) :: '(f#.0)', '(f#.2)', '(e#.3)', '(d#.0)', &
       '(g#.1)', '(es#.2)', '(bz,f#.2)', '(2p,f#.1)', '(f+.1)', '(i#)', '(bz,i#)', '(l#)', '(i#)8']

  call get_command_argument(1, arg)
  open(newunit=u, file=trim(arg), status='replace', action='write')
  call get_command_argument(2, arg)
  open(newunit=cu, file=trim(arg), status='old', action='read')
  do
    read(cu, '(a)', iostat=ios) line
    if (ios /= 0) exit
    if (line(1:1) == '#' .or. len_trim(line) == 0) cycle
    p1 = index(line, '|')
    select case (line(1:1))
    case ('w')
      p2 = index(line, '|', back=.true.)
      call unescape(line(p1+1:p2-1), word, n)
      if (n == 0) n = 1
      do iw = 1, size(wd)
        call one_field(word(1:n), wd(iw), n)
      end do
    case ('n')
      p2 = index(line, '|', back=.true.)
      read(line(p1+1:p2-1), *) cnt
      st = 777
      do i = 1, cnt
        st = mod(st * 48271_8, 2147483647_8)
        x = real(st, 8) / 2147483647d0
        st = mod(st * 48271_8, 2147483647_8)
        x = x * sc(mod(st, 25_8) + 1)
        if (mod(i, 3) == 0) x = -x
        do j = 1, size(wf)
          write(word, wf(j)) x
          word = adjustl(word)
          n = len_trim(word)
          call one_field(word(1:n), '(f#.0)', n)
          call one_field(word(1:n), '(e#.3)', n)
        end do
      end do
    case ('l')
      p2 = p1 + index(line(p1+1:), '|')
      p3 = index(line, '|', back=.true.)
      kinds = line(p1+1:p2-1)
      call split(line(p2+1:p3-1), recs, nrec)
      write(u, '(a)', advance='no') 'l ' // trim(kinds) // ' [' // line(p2+1:p3-1) // '] '
      call doread(recs, nrec, '*', .true., trim(kinds))
    case ('f')
      p2 = p1 + index(line(p1+1:), '|')
      p3 = p2 + index(line(p2+1:), '|')
      fmt = line(p1+1:p2-1)
      kinds = line(p2+1:p3-1)
      n = index(line, '|', back=.true.)
      call split(line(p3+1:n-1), recs, nrec)
      write(u, '(a)', advance='no') 'f ' // trim(fmt) // ' ' // trim(kinds) // ' [' // line(p3+1:n-1) // '] '
      call doread(recs, nrec, trim(fmt), .false., trim(kinds))
    end select
  end do
  close(u)

contains

  subroutine unescape(s, out, n)
    character(len=*), intent(in) :: s
    character(len=*), intent(out) :: out
    integer, intent(out) :: n
    integer :: i
    out = ' '
    n = 0
    i = 1
    do while (i <= len(s))
      n = n + 1
      if (s(i:i) == '\' .and. i < len(s)) then
        if (s(i+1:i+1) == 't') then
          out(n:n) = achar(9)
          i = i + 2
          cycle
        end if
      end if
      out(n:n) = s(i:i)
      i = i + 1
    end do
  end subroutine unescape

  subroutine split(s, recs, nrec)
    character(len=*), intent(in) :: s
    character(len=*), intent(out) :: recs(:)
    integer, intent(out) :: nrec
    integer :: b, k, n
    nrec = 0
    b = 1
    recs = ' '
    do
      k = index(s(b:), '\n')
      nrec = nrec + 1
      if (k == 0) then
        call unescape(s(b:), recs(nrec), n)
        exit
      end if
      call unescape(s(b:b+k-2), recs(nrec), n)
      b = b + k + 1
    end do
  end subroutine split

  subroutine status(ios)
    integer, intent(in) :: ios
    if (ios == 0) then
      write(u, '(a)', advance='no') 'ok'
    else if (ios < 0) then
      write(u, '(a)', advance='no') 'end'
    else
      write(u, '(a)', advance='no') 'error'
    end if
  end subroutine status

  ! One word read with one descriptor; '#' stands for the word length,
  ! '+' for the length plus 4, a trailing 8 for an integer(8) target.
  subroutine one_field(w, d, n)
    character(len=*), intent(in) :: w, d
    integer, intent(in) :: n
    character(len=24) :: f
    real(8) :: x
    integer :: i4, ios, k, l
    integer(8) :: i8
    logical :: lg
    character(len=8) :: num
    l = len_trim(d)
    f = ''
    do k = 1, l
      if (d(k:k) == '#') then
        write(num, '(i0)') n
        f = trim(f) // trim(num)
      else if (d(k:k) == '+') then
        write(num, '(i0)') n + 4
        f = trim(f) // trim(num)
      else if (d(k:k) == '8' .and. k == l) then
        exit
      else
        f = trim(f) // d(k:k)
      end if
    end do
    write(u, '(a)', advance='no') trim(f) // ' [' // w // '] '
    x = -7.25d0
    i4 = -7
    i8 = -7
    lg = .true.
    if (d(l:l) == '8') then
      read(w, f, iostat=ios) i8
      call status(ios)
      if (ios > 0) then
        write(u, '(a)') ''
      else
        write(u, '(1x,i0)') i8
      end if
    else if (index(f, 'i') > 0) then
      read(w, f, iostat=ios) i4
      call status(ios)
      if (ios > 0) then
        write(u, '(a)') ''
      else
        write(u, '(1x,i0)') i4
      end if
    else if (index(f, 'l') > 0) then
      read(w, f, iostat=ios) lg
      call status(ios)
      if (ios > 0) then
        write(u, '(a)') ''
      else
        write(u, '(1x,l1)') lg
      end if
    else
      read(w, f, iostat=ios) x
      call status(ios)
      if (ios > 0) then
        write(u, '(a)') ''
      else
        write(u, '(1x,z16.16)') transfer(x, 0_8)
      end if
    end if
  end subroutine one_field

  subroutine doread(recs, nrec, fmt, list, kinds)
    character(len=*), intent(in) :: recs(:), fmt, kinds
    integer, intent(in) :: nrec
    logical, intent(in) :: list
    real(8) :: r(8)
    integer :: i4(8), ios, n, k, ir, ii, ij, ic, is, il
    integer(8) :: i8(8)
    character(len=6) :: c(8)
    character(len=2) :: s(8)
    logical :: lg(8), same
    r = -7.25d0
    i4 = -7
    i8 = -7
    c = 'zzzzzz'
    s = 'zz'
    lg = .true.
    n = len(kinds)
    if (n > 8) stop 'too many targets'
    same = verify(kinds, kinds(1:1)) == 0
    if (same) then
      select case (kinds(1:1))
      case ('r')
        if (list) then
          read(recs(1:nrec), *, iostat=ios) r(1:n)
        else
          read(recs(1:nrec), fmt, iostat=ios) r(1:n)
        end if
      case ('i')
        if (list) then
          read(recs(1:nrec), *, iostat=ios) i4(1:n)
        else
          read(recs(1:nrec), fmt, iostat=ios) i4(1:n)
        end if
      case ('j')
        if (list) then
          read(recs(1:nrec), *, iostat=ios) i8(1:n)
        else
          read(recs(1:nrec), fmt, iostat=ios) i8(1:n)
        end if
      case ('c')
        if (list) then
          read(recs(1:nrec), *, iostat=ios) c(1:n)
        else
          read(recs(1:nrec), fmt, iostat=ios) c(1:n)
        end if
      case ('s')
        if (list) then
          read(recs(1:nrec), *, iostat=ios) s(1:n)
        else
          read(recs(1:nrec), fmt, iostat=ios) s(1:n)
        end if
      case ('l')
        if (list) then
          read(recs(1:nrec), *, iostat=ios) lg(1:n)
        else
          read(recs(1:nrec), fmt, iostat=ios) lg(1:n)
        end if
      case default
        stop 'unknown kinds'
      end select
    else
      select case (kinds)
      case ('ri')
        if (list) then
          read(recs(1:nrec), *, iostat=ios) r(1), i4(1)
        else
          read(recs(1:nrec), fmt, iostat=ios) r(1), i4(1)
        end if
      case ('cri')
        if (list) then
          read(recs(1:nrec), *, iostat=ios) c(1), r(1), i4(1)
        else
          read(recs(1:nrec), fmt, iostat=ios) c(1), r(1), i4(1)
        end if
      case ('irc')
        if (list) then
          read(recs(1:nrec), *, iostat=ios) i4(1), r(1), c(1)
        else
          read(recs(1:nrec), fmt, iostat=ios) i4(1), r(1), c(1)
        end if
      case ('rci')
        if (list) then
          read(recs(1:nrec), *, iostat=ios) r(1), c(1), i4(1)
        else
          read(recs(1:nrec), fmt, iostat=ios) r(1), c(1), i4(1)
        end if
      case ('isl')
        if (list) then
          read(recs(1:nrec), *, iostat=ios) i4(1), s(1), lg(1)
        else
          read(recs(1:nrec), fmt, iostat=ios) i4(1), s(1), lg(1)
        end if
      case ('icrl')
        if (list) then
          read(recs(1:nrec), *, iostat=ios) i4(1), c(1), r(1), lg(1)
        else
          read(recs(1:nrec), fmt, iostat=ios) i4(1), c(1), r(1), lg(1)
        end if
      case default
        stop 'unknown kinds'
      end select
    end if
    call status(ios)
    if (ios > 0) then
      write(u, '(a)') ''
      return
    end if
    ir = 0; ii = 0; ij = 0; ic = 0; is = 0; il = 0
    do k = 1, n
      select case (kinds(k:k))
      case ('r')
        ir = ir + 1
        write(u, '(1x,z16.16)', advance='no') transfer(r(ir), 0_8)
      case ('i')
        ii = ii + 1
        write(u, '(1x,i0)', advance='no') i4(ii)
      case ('j')
        ij = ij + 1
        write(u, '(1x,i0)', advance='no') i8(ij)
      case ('c')
        ic = ic + 1
        write(u, '(1x,"[",a,"]")', advance='no') c(ic)
      case ('s')
        is = is + 1
        write(u, '(1x,"[",a,"]")', advance='no') s(is)
      case ('l')
        il = il + 1
        write(u, '(1x,l1)', advance='no') lg(il)
      end select
    end do
    write(u, '(a)') ''
  end subroutine doread

end program read_oracle
