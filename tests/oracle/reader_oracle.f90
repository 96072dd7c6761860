! Reads the words of reader_cases.txt as the input reader's number readers
! do and prints what each gives, so that the readers can be compared with
! gfortran's own runtime (tests/unit/input_reader_test.cpp runs this program
! and compares every line).
!   A case line is  <istart>|<text>|  where istart (default 1) is the start
!   position of the integer readers and "\t" in text stands for a tab.
! For each case one line:
!   <n> R <res> I <res> R2 <res> I2 <res>
! n the case number; <res> is "ok" and the value (reals as their bit pattern
! in hex), or "error" (R2 and I2 print the value they leave, 0, too).
!   R   a word of the input syntax read as a real: its first 32 columns with
!       (f32.0); an empty word, or one that reaches past column 32, is no
!       number.
!   I   the token at or after istart (up to a blank or tab) read with (iN),
!       N its length in one digit (no token, or one of 10 or more characters,
!       is no number).
!   R2  the first token of the text (up to the first blank, or a tab before
!       it; with no blank to the end of the text), which must begin with a digit, '.', '-'
!       or '+' and be shorter than 100 characters, read with (dN.0).
!   I2  as I; a rest of the text that is blank reads as 0 without error.
! Usage: reader_oracle <case file> <output file>
program reader_oracle
  implicit none
  character(len=512) :: line, arg
  character(len=80) :: word
  character(len=200) :: text
  integer :: cu, u, ios, p1, p2, n, istart, ncase

  call get_command_argument(1, arg)
  open(newunit=cu, file=trim(arg), status='old', action='read')
  call get_command_argument(2, arg)
  open(newunit=u, file=trim(arg), status='replace', action='write')
  ncase = 0
  do
    read(cu, '(a)', iostat=ios) line
    if (ios /= 0) exit
    if (line(1:1) == '#' .or. len_trim(line) == 0) cycle
    p1 = index(line, '|')
    p2 = index(line, '|', back=.true.)
    if (p1 == 0 .or. p2 <= p1) cycle
    istart = 1
    if (p1 > 1) read(line(1:p1-1), *) istart
    call unescape(line(p1+1:p2-1), text, n)
    ncase = ncase + 1
    word = text(1:max(n, 1))
    write(u, '(i0,a)', advance='no') ncase, ' R'
    call as_real(word)
    write(u, '(a)', advance='no') ' I'
    call as_int(text(1:max(n, 1)), istart, .false.)
    write(u, '(a)', advance='no') ' R2'
    call as_real2(text(1:max(n, 1)))
    write(u, '(a)', advance='no') ' I2'
    call as_int(text(1:max(n, 1)), istart, .true.)
    write(u, '(a)') ''
  end do
  close(u)

contains

  subroutine unescape(s, t, n)
    character(len=*), intent(in) :: s
    character(len=*), intent(out) :: t
    integer, intent(out) :: n
    integer :: i
    t = ' '
    n = 0
    i = 1
    do while (i <= len(s))
      n = n + 1
      if (s(i:i) == '\' .and. i < len(s)) then
        if (s(i+1:i+1) == 't') then
          t(n:n) = char(9)
          i = i + 2
          cycle
        end if
      end if
      t(n:n) = s(i:i)
      i = i + 1
    end do
  end subroutine

  subroutine put_real(ok, x)
    logical, intent(in) :: ok
    real(8), intent(in) :: x
    integer(8) :: bits
    if (ok) then
      bits = transfer(x, bits)
      write(u, '(a,z16.16)', advance='no') ' ok ', bits
    else
      write(u, '(a)', advance='no') ' error'
    end if
  end subroutine

  subroutine as_real(w)
    character(len=80), intent(in) :: w
    real(8) :: x
    integer :: ios
    x = 0
    ios = 1
    if (len_trim(w) > 0 .and. len_trim(w) <= 32) read(w(1:32), '(f32.0)', iostat=ios) x
    call put_real(ios == 0, x)
  end subroutine

  subroutine as_real2(t)
    character(len=*), intent(in) :: t
    character(len=16) :: fmt
    real(8) :: x
    integer :: i1, i2, ios, n
    x = 0
    ios = 1
    i1 = verify(t, ' ')
    if (i1 > 0) then
      ! The token ends before the first blank of the rest, or before a tab
      ! that comes earlier; with no blank in the rest it runs to the end.
      i2 = index(t(i1:), ' ')
      if (i2 > 0) then
        if (index(t(i1:i1+i2-1), char(9)) > 0) i2 = index(t(i1:i1+i2-1), char(9))
        i2 = i1 + i2 - 2
      else
        i2 = len(t)
      end if
      n = i2 - i1 + 1
      if (index('0123456789.-+', t(i1:i1)) > 0 .and. n < 100) then
        if (n < 10) then
          write(fmt, '(a,i1,a)') '(d', n, '.0)'
        else
          write(fmt, '(a,i2,a)') '(d', n, '.0)'
        end if
        read(t(i1:i2), fmt, iostat=ios) x
        if (ios /= 0) x = 0
      end if
    end if
    write(u, '(a)', advance='no') merge(' ok   ', ' error', ios == 0)
    if (ios == 0) then
      call put_bits(x)
    else
      call put_bits(0d0)
    end if
  end subroutine

  subroutine put_bits(x)
    real(8), intent(in) :: x
    integer(8) :: bits
    bits = transfer(x, bits)
    write(u, '(1x,z16.16)', advance='no') bits
  end subroutine

  subroutine as_int(t, istart, blank_is_zero)
    character(len=*), intent(in) :: t
    integer, intent(in) :: istart
    logical, intent(in) :: blank_is_zero
    character(len=16) :: fmt
    integer :: i1, i2, ios, n, v
    v = 0
    ios = 1
    i1 = 0
    if (istart <= len(t)) i1 = verify(t(istart:), ' ')
    if (i1 > 0) then
      i1 = istart + i1 - 1
      ! The token runs to the character before the next blank or tab.
      i2 = 0
      if (i1 < len(t)) i2 = scan(t(i1+1:), ' ' // char(9))
      if (i2 == 0) then
        i2 = len(t)
      else
        i2 = i1 + i2 - 1
      end if
      n = i2 - i1 + 1
      if (n <= 9) then
        write(fmt, '(a,i1,a)') '(i', n, ')'
        read(t(i1:i2), fmt, iostat=ios) v
      end if
    else if (blank_is_zero) then
      ios = 0
    end if
    if (ios /= 0) v = 0
    if (blank_is_zero) then
      write(u, '(a,1x,i0)', advance='no') merge(' ok   ', ' error', ios == 0), v
    else if (ios == 0) then
      write(u, '(a,i0)', advance='no') ' ok ', v
    else
      write(u, '(a)', advance='no') ' error'
    end if
  end subroutine

end program
