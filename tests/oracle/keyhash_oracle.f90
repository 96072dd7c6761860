! The start slots of the keyword registry for every hash value: for each h
! from 0 to 32766 one name whose hash is h (two bytes, or three bytes
! beginning with byte 1 where two do not reach), and its slot in a table of
! 128 slots. tests/unit/keyreg_test.cpp runs this program and gives each
! name to the registry's hash.
!   hash:  h = mod(127*h + ichar(c), 32767) over the name's characters
!   slot:  int(128 * frac(32767 * frac(h * g))), g = (sqrt(5) - 1) / 2
! One line per h:  <h> <name bytes in hex> <slot>
! Usage: keyhash_oracle <output file>
program keyhash_oracle
  implicit none
  integer, parameter :: m = 32767
  character(len=3) :: names(0:m-1)
  integer :: lens(0:m-1)
  character(len=512) :: arg
  integer :: u, h, c1, c2, c3, i
  real(8) :: g, f

  lens = 0
  ! Two bytes; the last byte of a name may not be a blank.
  do c1 = 0, 255
    do c2 = 0, 255
      if (c2 == 32) cycle
      h = hash(char(c1) // char(c2))
      if (lens(h) == 0) then
        names(h) = char(c1) // char(c2)
        lens(h) = 2
      end if
    end do
  end do
  do c2 = 0, 255
    do c3 = 0, 255
      if (c3 == 32) cycle
      h = hash(char(1) // char(c2) // char(c3))
      if (lens(h) == 0) then
        names(h) = char(1) // char(c2) // char(c3)
        lens(h) = 3
      end if
    end do
  end do

  g = (sqrt(5d0) - 1d0) / 2d0
  call get_command_argument(1, arg)
  open(newunit=u, file=trim(arg), status='replace', action='write')
  do h = 0, m - 1
    if (lens(h) == 0) stop 'no name for a hash value'
    f = h * g
    f = f - aint(f)
    f = 32767d0 * f
    f = f - aint(f)
    write(u, '(i0,1x)', advance='no') h
    do i = 1, lens(h)
      write(u, '(z2.2)', advance='no') ichar(names(h)(i:i))
    end do
    write(u, '(1x,i0)') int(128d0 * f)
  end do
  close(u)

contains

  integer function hash(s)
    character(len=*), intent(in) :: s
    integer :: k
    hash = 0
    do k = 1, len(s)
      hash = mod(127 * hash + ichar(s(k:k)), m)
    end do
  end function

end program
