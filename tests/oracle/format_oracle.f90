! Writes a table of formatted and list-directed records with gfortran's
! own runtime; format_table.cpp writes the same table through the file
! layer and the two files must be identical byte for byte.
! Usage: format_oracle <output file>
program format_oracle
  use, intrinsic :: ieee_arithmetic
  implicit none
  integer, parameter :: nv = 57
  real(8) :: v(nv)
  integer :: u, ip, w, id, iv, im, i, n
  character(len=8) :: pre(18), suf(18)
  integer :: kscale(18)
  integer, parameter :: dl(8) = [0, 1, 2, 3, 5, 8, 12, 17]
  integer, parameter :: ml(6) = [-1, 0, 1, 3, 5, 8]
  integer, parameter :: ni4 = 13, ni8 = 4
  integer :: i4(ni4)
  integer(8) :: i8(ni8), k8
  character(len=16) :: fz(11)
  character(len=64) :: desc, fmt
  character(len=256) :: arg
  character(len=12) :: txt(5)
  integer :: ia(40)
  integer(8) :: st
  real(8) :: x
  real(8), parameter :: sc(25) = [1d-12, 1d-11, 1d-10, 1d-9, 1d-8, 1d-7, 1d-6, 1d-5, 1d-4, &
       1d-3, 1d-2, 1d-1, 1d0, 1d1, 1d2, 1d3, 1d4, 1d5, 1d6, 1d7, 1d8, 1d9, 1d10, 1d11, 1d12]
  character(len=16) :: rd(18), td(8)

  call get_command_argument(1, arg)
  open(newunit=u, file=trim(arg), status='replace', action='write')

  v = [0d0, -0d0, 1d0, -1d0, 0.5d0, -0.5d0, 0.125d0, 0.375d0, 2.5d0, 3.5d0, -2.5d0, 0.05d0, &
       0.95d0, 9.5d0, 9.95d0, 99.95d0, 0.099995d0, 0.1d0, 0.33333333333333331d0, &
       0.66666666666666663d0, 3.141592653589793d0, -3.141592653589793d0, 123.456d0, 1d5, &
       12345.678d0, 1d10, 1.5d15, 1d16, 1d17, 1d22, 1d-3, -1d-3, 1d-5, 1d-10, 9.9996d0, &
       999.9996d0, 9.9999d-4, 1d99, 9.995d99, 1d100, 1d-99, 1d-100, 1.5d-101, 1d300, &
       1.7976931348623157d308, 2.2250738585072014d-308, 4.9406564584124654d-324, 99999.5d0, &
       0.9999996d0, 8.5d0, -7.25d0, 6.02214076d23, -1.5d-7, 0d0, 0d0, 0d0, 0d0]
  v(nv-3) = ieee_value(v(1), ieee_positive_inf)
  v(nv-2) = ieee_value(v(1), ieee_negative_inf)
  v(nv-1) = ieee_value(v(1), ieee_quiet_nan)
  v(nv) = 0.0999999999999999917d0

  pre = [character(len=8) :: 'F', 'E', 'ES', 'D', 'G', '1PE', '1PD', '1PG', '2PE', '-1PE', &
         '2PF', '-2PF', 'SP,F', 'SP,E', 'E', 'G', 'ES', '1PE']
  suf = [character(len=8) :: '', '', '', '', '', '', '', '', '', '', '', '', '', '', 'E3', 'E3', 'E1', 'E4']
  kscale = [0, 0, 0, 0, 0, 1, 1, 1, 2, -1, 2, -2, 0, 0, 0, 0, 0, 1]

  ! Real edit descriptors over widths 1..25.
  do ip = 1, size(pre)
    do w = 1, 25
      do id = 1, size(dl)
        if (dl(id) > w) cycle
        if (.not. valid(pre(ip), kscale(ip), dl(id))) cycle
        write(desc, '(a,i0,".",i0,a)') trim(pre(ip)), w, dl(id), trim(suf(ip))
        fmt = '(a,"|",' // trim(desc) // ',"|")'
        do iv = 1, nv
          write(u, fmt) trim(desc), v(iv)
        end do
      end do
    end do
  end do

  ! Minimal widths.
  fz = [character(len=16) :: 'F0.0', 'F0.1', 'F0.3', 'F0.8', 'SP,F0.2', 'G0', 'G0.3', 'G0.8', &
        'G0.17', 'SP,G0.5', '1PG0.4']
  do i = 1, size(fz)
    fmt = '(a,"|",' // trim(fz(i)) // ',"|")'
    do iv = 1, nv
      write(u, fmt) trim(fz(i)), v(iv)
    end do
  end do

  ! Pseudo-random values of all magnitudes (the same sequence as in
  ! format_table.cpp), and dyadic values that lie on rounding ties.
  rd = [character(len=16) :: 'F10.3', 'F15.8', 'F25.17', 'E14.6', '1PE14.6', 'ES14.6', 'D14.6', &
        'G14.6', 'G12.3', 'G25.17', '1PG12.3', 'E25.17E3', 'G10.1', 'ES9.1', 'F30.22', 'ES30.22', &
        'F22.19', '3PE14.5']
  st = 12345
  do i = 1, 2500
    st = mod(st * 48271_8, 2147483647_8)
    x = real(st, 8) / 2147483647d0
    st = mod(st * 48271_8, 2147483647_8)
    x = x * sc(mod(st, 25_8) + 1)
    if (mod(i, 2) == 0) x = -x
    do ip = 1, size(rd)
      fmt = '(a,"|",' // trim(rd(ip)) // ',"|")'
      write(u, fmt) trim(rd(ip)), x
    end do
    write(u, *) x
  end do
  td = [character(len=16) :: 'F7.3', 'F7.2', 'F7.1', 'F7.0', 'E10.1', '1PE10.1', 'G9.1', 'G9.2']
  do i = 1, 160
    x = i / 16d0
    do ip = 1, size(td)
      fmt = '(a,"|",' // trim(td(ip)) // ',"|")'
      write(u, fmt) trim(td(ip)), x
    end do
  end do

  ! Integers.
  i4 = [0, 1, -1, 7, -7, 42, -42, 999, -999, 99999, 123456, -2147483647 - 1, 2147483647]
  i8 = [9223372036854775807_8, -9223372036854775807_8 - 1_8, 1000000000000_8, -1000000000000_8]
  do ip = 1, 2
    do w = 0, 12
      do im = 1, size(ml)
        if (w > 0 .and. ml(im) > w) cycle
        if (ip == 1) then
          desc = 'I'
        else
          desc = 'SP,I'
        end if
        if (ml(im) < 0) then
          write(desc, '(a,i0)') trim(desc), w
        else
          write(desc, '(a,i0,".",i0)') trim(desc), w, ml(im)
        end if
        fmt = '(a,"|",' // trim(desc) // ',"|")'
        do iv = 1, ni4
          write(u, fmt) trim(desc), i4(iv)
        end do
        do iv = 1, ni8
          write(u, fmt) trim(desc), i8(iv)
        end do
      end do
    end do
  end do

  ! Texts and logicals.
  txt = [character(len=12) :: 'abc', '', 'abcdefghijkl', 'x  ', ' y']
  do w = 1, 14
    write(desc, '("A",i0)') w
    fmt = '(a,"|",' // trim(desc) // ',"|")'
    do iv = 1, size(txt)
      write(u, fmt) trim(desc), trim(txt(iv))
    end do
    write(desc, '("L",i0)') w
    fmt = '(a,"|",' // trim(desc) // ',"|")'
    write(u, fmt) trim(desc), .true.
    write(u, fmt) trim(desc), .false.
  end do

  ! Layout: groups, reversion, positioning, literals, sign and scale.
  write(u, '(a)') '-- groups'
  write(u, '(3i3)') (i, i = 1, 7)
  write(u, '(i3,2(i3,i2))') (i, i = 1, 9)
  write(u, '(i3,2(i3,:,i2),"x")') 1, 2, 3, 4
  write(u, '(i3,"lit",i3,"after")') 1
  write(u, '(i3,"lit",i3,"after")') 1, 2
  write(u, '(i3,/,i3)') 1, 2
  write(u, '(i3,/)') 1
  write(u, '(i2,3/,i2)') 1, 2
  write(u, '(i3)')
  write(u, '("x",i3)')
  write(u, '(2("ab",i2))')
  write(u, '(i2,2(1x,2(i2,"-")),i1)') (i, i = 1, 9), 1, 2, 3
  write(u, '(2(i2),i3)') (i, i = 1, 7)
  write(u, '((i2,i3))') (i, i = 1, 5)
  write(u, '(i1,(i2,(i3)))') (i, i = 1, 6)
  write(u, '(1x,2(i2,3(i1)))') (i, i = 1, 9)
  write(u, '(2(i2,"a"),"b")') 1
  write(u, '(2(i2,"a"),"b")') 1, 2
  write(u, '(3(i2,:,","))') 1, 2, 3
  write(u, '(i2,:,"x")') 1
  write(u, '("a",:,"b")')
  write(u, '(1x,5f12.6)') (1d0 / i, i = 1, 12)
  write(u, '(1x,i5,5f12.6)') 7, (1.5d0 * i, i = 1, 5)
  write(u, '(5(1x,f10.4))') (-2.25d0 * i, i = 1, 7)
  write(u, '(2x,a,14i5)') 'lab', (i * 11, i = 1, 14)
  ia = [(i * i - 100, i = 1, 40)]
  write(u, '(16i5)') ia
  write(u, '(4f19.16)') (1d0 / (i + 2), i = 1, 6)
  write(u, '(1x,a4,i5,1x,a4,i5,4f15.6)') 'C1', 1, 's', 2, 0.5d0, -1.25d0, 3d0, 1d7
  write(u, '(2x,"eigenvalues-",7x,5f10.5)') -11.5d0, -1.25d0, 0.5d0, 2.75d0, 1000d0
  write(u, '(i3)') 1000
  write(u, '(f5.1)') 1d6
  write(u, '(e8.3)') -1d0
  write(u, '(a)') '-- positioning'
  write(u, '(t5,i2,tr3,i2,t1,i1)') 1, 2, 3
  write(u, '(t5,i2,tl10,i1)') 1, 2
  write(u, '(1x,t3,"ab")')
  write(u, '(a,tr3)') 'x'
  write(u, '(a,t20)') 'x'
  write(u, '(a,t20,a)') 'x', ''
  write(u, '(a,5x,a)') 'ab', 'cd'
  write(u, '(a,t2,a)') 'abcdef', 'X'
  write(u, '(a,5x,/,a)') 'ab', 'cd'
  write(u, '(a,t10,a,tl5,a)') 'ab', 'cd', 'ef'
  write(u, '(x,a,2x,a)') 'p', 'q'
  write(u, '(a)') '-- texts'
  write(u, '(l3,l1,l0)') .true., .false., .true.
  write(u, '(a3,a8,a,a1)') 'abcdef', 'abc', 'xyz  ', 'q'
  write(u, '(a)') ''
  write(u, '("it''s",'' "q"'')')
  write(u, '(''a''''b'',"c""d")')
  write(u, '(g8.3,g8.3,g8.3)') 42, 'abc', .true.
  write(u, '(a)') '-- sign and scale'
  write(u, '(sp,i5,ss,i5,s,i5)') 1, 2, 3
  write(u, '(sp,f8.2,e12.3,es12.3,g12.3)') 1.5d0, 1.5d0, 1.5d0, 1.5d0
  write(u, '(sp,i0,1x,f0.2)') 5, 2.5d0
  write(u, '(2p,f8.3,-1p,f8.3)') 1.5d0, 2.5d0
  write(u, '(2p,e12.3,-1p,e12.3)') 1.5d0, 2.5d0
  write(u, '(0p,e12.3,3p,e12.3)') 1.5d0, 2.5d0
  write(u, '(2p,g12.3,2p,g12.3)') 1.5d0, 2.5d7
  write(u, '(1pe12.4,(f8.3))') 1.5d0, 2.5d0, 3.5d0
  write(u, '(1p,2e12.4)') 1.5d0, 2.5d0, 3.5d0
  write(u, '(sp,2i3)') 1, 2, 3
  write(u, '(bn,i5,bz,i5)') 1, 2
  write(u, '(1pe15.6,1pe14.3,1pe10.2,d20.10)') 6.02214076d23, -1d-30, 5d-7, 1.25d-300

  ! List-directed records.
  write(u, '(a)') '-- list-directed'
  do iv = 1, nv
    write(u, *) v(iv)
  end do
  write(u, *) v(1:20)
  write(u, *) 1, -1, 2147483647, -2147483647 - 1
  k8 = 1
  write(u, *) k8, -k8, huge(k8), -huge(k8) - 1
  write(u, *) 'abc', 'def', 1, 'x', 2.5d0, 'y', .true., .false., 'z'
  write(u, *) .true., .false., .true.
  write(u, *) 'a', .true., 'b'
  write(u, *) 1, .true., 2
  write(u, *) 1.5d0, .true., 2.5d0
  write(u, *) 1.5d0, 2.5d0, 'q'
  write(u, *) 'q', 1.5d0, 2.5d0
  write(u, *) 'txt'
  write(u, *)
  write(u, *) ''
  write(u, *) '', 1
  write(u, *) 1, ''
  write(u, *) 'ends with blanks  ', 3
  write(u, *) (i, i = 1, 30)
  write(u, *) (1.5d0 * i, i = 1, 12)
  write(u, *) ('abcdefghij', i = 1, 12)
  write(u, *) (.true., i = 1, 50)
  write(u, *) (1d0 * i, i = 1, 3), (i, i = 1, 5)
  write(u, *) repeat('x', 100)
  write(u, *) 1, repeat('x', 100), 2
  write(u, *) k8, 1, 'a', k8
  write(u, *) ' Expected the following to be an integer:'
  n = 0
  write(u, *) ' Error in addstrg ', n + 12
  close(u)

contains

  ! gfortran refuses E and D editing with the scale factor outside
  ! -d < k < d+2 (ES ignores it), and G editing of reals with d = 0.
  logical function valid(p, k, d)
    character(len=*), intent(in) :: p
    integer, intent(in) :: k, d
    integer :: l
    l = len_trim(p)
    valid = .true.
    if (p(l:l) == 'G') then
      valid = d > 0
    else if (p(l:l) == 'E' .or. p(l:l) == 'D') then
      valid = -d < k .and. k < d + 2
    end if
  end function valid

end program format_oracle
