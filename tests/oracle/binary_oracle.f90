! Binary files of the file layer checked against gfortran's own runtime.
!
!   binary_oracle write     writes the *_f files: unformatted sequential
!                           records, a direct-access file, and files left by
!                           rewind/backspace/endfile sequences
!   binary_oracle writesub  writes sub_f.bin (build this program with
!                           -fmax-subrecord-length=16 for it)
!   binary_oracle read      reads the *_c files that binary_check wrote
!                           through the file layer and checks every value
!
! Prints "OK" when every check passed, else one line per mismatch.
program binary_oracle
  implicit none
  character(len=16) :: mode
  logical :: ok
  ok = .true.
  call get_command_argument(1, mode)
  select case (trim(mode))
  case ('write')
    call write_seq('seq_f.bin')
    call write_direct('da_f.bin')
    call sequences('trunc_f.bin', 'endf_f.bin', 'trunc_f.txt', 'over_f.txt')
  case ('writesub')
    call write_sub('sub_f.bin')
  case ('read')
    call read_seq('seq_c.bin')
    call read_direct('da_c.bin')
    call read_sub('sub_c.bin')
  case default
    print '(a)', 'usage: binary_oracle write|writesub|read'
    stop 1
  end select
  if (ok) print '(a)', 'OK'

contains

  subroutine fail(what)
    character(len=*), intent(in) :: what
    print '(2a)', 'MISMATCH: ', what
    ok = .false.
  end subroutine fail

  ! The values of the sequential file, shared by writer and reader.
  subroutine seq_values(big, iv)
    real(8), allocatable, intent(out) :: big(:)
    integer(4), intent(out) :: iv(10)
    integer :: i
    allocate(big(131072))
    do i = 1, 131072
      big(i) = i * 0.5d0 + 1d0 / 3d0
    end do
    do i = 1, 10
      iv(i) = i * i - 50
    end do
  end subroutine seq_values

  subroutine write_seq(name)
    character(len=*), intent(in) :: name
    real(8), allocatable :: big(:)
    integer(4) :: iv(10)
    call seq_values(big, iv)
    open(10, file=name, form='unformatted', access='sequential', status='replace')
    write(10) 42_4, 3.25d0, 'ABCDEFGH'
    write(10)
    write(10) big
    write(10) iv, 'xyz', -2147483647_4 - 1_4
    write(10) -0d0, huge(1d0), tiny(1d0), 1d-300, 'tail '
    close(10)
  end subroutine write_seq

  subroutine read_seq(name)
    character(len=*), intent(in) :: name
    real(8), allocatable :: big(:), bigr(:)
    real(8) :: r, e(4)
    integer(4) :: iv(10), ivr(10), i4, imin
    character(len=8) :: c8
    character(len=3) :: c3
    character(len=5) :: c5
    integer :: ios
    call seq_values(big, iv)
    allocate(bigr(size(big)))
    open(10, file=name, form='unformatted', access='sequential', status='old')
    read(10) i4, r, c8
    if (i4 /= 42 .or. r /= 3.25d0 .or. c8 /= 'ABCDEFGH') call fail(name // ' record 1')
    read(10)
    read(10) bigr
    if (any(bigr /= big)) call fail(name // ' record 3')
    read(10) ivr, c3, imin
    if (any(ivr /= iv) .or. c3 /= 'xyz' .or. imin /= -2147483647_4 - 1_4) call fail(name // ' record 4')
    read(10) e, c5
    if (e(1) /= 0d0 .or. .not. sign(1d0, e(1)) < 0 .or. e(2) /= huge(1d0) .or. e(3) /= tiny(1d0) &
        .or. e(4) /= 1d-300 .or. c5 /= 'tail ') call fail(name // ' record 5')
    read(10, iostat=ios) i4
    if (ios >= 0) call fail(name // ' end of file')
    close(10)
  end subroutine read_seq

  ! Direct access: records of 6 words (RECL counts bytes in gfortran).
  subroutine write_direct(name)
    character(len=*), intent(in) :: name
    open(11, file=name, form='unformatted', access='direct', recl=4*6, status='replace')
    write(11, rec=1) 1.5d0, -2.5d0, 3.5d0
    write(11, rec=3) 7_4, 8_4, 9_4, 10_4, 11_4, 12_4
    write(11, rec=5) 77_4
    close(11)
  end subroutine write_direct

  subroutine read_direct(name)
    character(len=*), intent(in) :: name
    real(8) :: x(3)
    integer(4) :: k(6)
    integer :: ios
    open(11, file=name, form='unformatted', access='direct', recl=4*6, status='old')
    read(11, rec=1) x
    if (any(x /= [1.5d0, -2.5d0, 3.5d0])) call fail(name // ' record 1')
    read(11, rec=2) k
    if (any(k /= 0)) call fail(name // ' record 2 (never written)')
    read(11, rec=3) k
    if (any(k /= [7, 8, 9, 10, 11, 12])) call fail(name // ' record 3')
    read(11, rec=4) x
    if (any(x /= 0d0)) call fail(name // ' record 4 (never written)')
    read(11, rec=5) k
    if (any(k /= [77, 0, 0, 0, 0, 0])) call fail(name // ' record 5 (short)')
    read(11, rec=6, iostat=ios) k
    if (ios == 0) call fail(name // ' record 6 (beyond the end)')
    close(11)
  end subroutine read_direct

  ! Rewrite after rewind, backspace and endfile; the files left behind are
  ! compared with those of the file layer byte for byte.
  subroutine sequences(tname, ename, txt, over)
    character(len=*), intent(in) :: tname, ename, txt, over
    integer(4) :: k
    real(8) :: r
    character(len=8) :: s
    open(12, file=tname, form='unformatted', status='replace')
    write(12) 1_4, 0.5d0
    write(12) 2_4, 1.5d0
    write(12) 3_4, 2.5d0
    rewind(12)
    read(12) k
    write(12) 40_4
    backspace(12)
    read(12) k
    if (k /= 40) call fail(tname // ' record 2 after the rewrite')
    backspace(12)
    backspace(12)
    read(12) k, r
    if (k /= 1 .or. r /= 0.5d0) call fail(tname // ' record 1 after two backspaces')
    close(12)

    open(13, file=ename, form='unformatted', status='replace')
    write(13) 1_4
    write(13) 2_4
    write(13) 3_4
    rewind(13)
    read(13)
    endfile(13)
    close(13)

    open(14, file=txt, form='formatted', status='replace')
    write(14, '(a)') 'one'
    write(14, '(a)') 'two'
    write(14, '(a)') 'three'
    rewind(14)
    read(14, '(a)') s
    write(14, '(a)') 'TWO'
    backspace(14)
    backspace(14)
    read(14, '(a)') s
    if (s /= 'one') call fail(txt // ' record 1 after two backspaces')
    read(14, '(a)') s
    if (s /= 'TWO') call fail(txt // ' record 2 after the rewrite')
    close(14)

    open(15, file=over, form='formatted', status='replace')
    write(15, '(a)') 'a'
    write(15, '(a)') 'b'
    close(15)
    open(15, file=over, form='formatted', status='old')
    write(15, '(a)') 'c'
    close(15)
  end subroutine sequences

  ! Records split into subrecords of at most 16 bytes.
  subroutine write_sub(name)
    character(len=*), intent(in) :: name
    integer(4) :: a(10), c(8), i
    a = [(i, i = 1, 10)]
    c = [(100 + i, i = 1, 8)]
    open(16, file=name, form='unformatted', status='replace')
    write(16) a
    write(16)
    write(16) c
    write(16) 99_4
    close(16)
  end subroutine write_sub

  subroutine read_sub(name)
    character(len=*), intent(in) :: name
    integer(4) :: a(10), c(8), i, k
    open(16, file=name, form='unformatted', status='old')
    read(16) a
    if (any(a /= [(i, i = 1, 10)])) call fail(name // ' record 1')
    read(16)
    read(16) c
    if (any(c /= [(100 + i, i = 1, 8)])) call fail(name // ' record 3')
    read(16) k
    if (k /= 99) call fail(name // ' record 4')
    backspace(16)
    backspace(16)
    backspace(16)
    backspace(16)
    read(16) a(1:3)
    if (any(a(1:3) /= [1, 2, 3])) call fail(name // ' record 1 after backspaces')
    close(16)
  end subroutine read_sub

end program binary_oracle
