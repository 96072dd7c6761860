// Fixed-length, blank-padded texts and 1-based, column-major fixed arrays.
//
// These are the storage types of the job-state blocks: their bytes are what
// the binary files hold, so both are standard-layout and exactly the size of
// their contents.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>

namespace fixed_detail {
[[noreturn]] inline void bounds_fail(const char* what, long long i, long long lo, long long hi) {
  std::fprintf(stderr, " index %lld out of bounds %lld..%lld in %s\n", i, lo, hi, what);
  std::fflush(stderr);
  std::abort();
}
}  // namespace fixed_detail

#ifdef VYR_CHECKED
#define VYR_BOUNDS(what, i, lo, hi) \
  do { if ((i) < (lo) || (i) > (hi)) fixed_detail::bounds_fail(what, (i), (lo), (hi)); } while (0)
#else
#define VYR_BOUNDS(what, i, lo, hi) do { } while (0)
#endif

// Read-only view of a text field: its length travels with it.
using Text = std::string_view;
// Writable view of a text field of fixed length.
using TextRef = std::span<char>;

inline std::string_view view_of(TextRef t) { return {t.data(), t.size()}; }

// Length up to the last non-blank character.
inline std::size_t trimmed_length(std::string_view s) {
  std::size_t n = s.size();
  while (n > 0 && s[n - 1] == ' ') --n;
  return n;
}
inline std::string_view trim_right(std::string_view s) { return s.substr(0, trimmed_length(s)); }

// Fortran text comparison: the shorter operand counts as padded with blanks.
inline bool text_equal(std::string_view a, std::string_view b) {
  return trim_right(a) == trim_right(b);
}

// Copies src into the field dst, blank-padding or truncating to its length.
inline void assign_text(TextRef dst, std::string_view src) {
  std::size_t n = src.size() < dst.size() ? src.size() : dst.size();
  if (n) std::memcpy(dst.data(), src.data(), n);
  if (dst.size() > n) std::memset(dst.data() + n, ' ', dst.size() - n);
}

// CHARACTER*N: N bytes, blank-padded, no terminator.
template <std::size_t N>
struct FixedStr {
  static_assert(N > 0);
  char c[N];

  FixedStr() { std::memset(c, ' ', N); }
  FixedStr(std::string_view s) { assign_text(TextRef(c, N), s); }  // NOLINT: implicit by design
  FixedStr(const char* s) : FixedStr(std::string_view(s)) {}       // NOLINT
  template <std::size_t M>
  FixedStr(const FixedStr<M>& o) : FixedStr(o.view()) {}  // NOLINT

  FixedStr& operator=(std::string_view s) { assign_text(TextRef(c, N), s); return *this; }
  FixedStr& operator=(const char* s) { return *this = std::string_view(s); }
  template <std::size_t M>
  FixedStr& operator=(const FixedStr<M>& o) { return *this = o.view(); }

  static constexpr std::size_t size() { return N; }
  char* data() { return c; }
  const char* data() const { return c; }

  // Whole field, trailing blanks included.
  std::string_view view() const { return {c, N}; }
  // Up to the last non-blank character.
  std::string_view trimmed() const { return trim_right(view()); }
  std::string str() const { return std::string(view()); }
  bool blank() const { return trimmed_length(view()) == 0; }

  operator std::string_view() const { return view(); }  // NOLINT
  operator TextRef() { return TextRef(c, N); }          // NOLINT

  // 1-based character access, like a Fortran substring of length 1.
  char& operator()(std::size_t i) { VYR_BOUNDS("FixedStr", (long long)i, 1LL, (long long)N); return c[i - 1]; }
  char operator()(std::size_t i) const { VYR_BOUNDS("FixedStr", (long long)i, 1LL, (long long)N); return c[i - 1]; }
  // 1-based substring (i..j), Fortran's text(i:j).
  std::string_view sub(std::size_t i, std::size_t j) const {
    if (j < i) return {};
    VYR_BOUNDS("FixedStr::sub", (long long)i, 1LL, (long long)N);
    VYR_BOUNDS("FixedStr::sub", (long long)j, 1LL, (long long)N);
    return {c + i - 1, j - i + 1};
  }
  TextRef subref(std::size_t i, std::size_t j) {
    if (j < i) return {};
    VYR_BOUNDS("FixedStr::subref", (long long)i, 1LL, (long long)N);
    VYR_BOUNDS("FixedStr::subref", (long long)j, 1LL, (long long)N);
    return TextRef(c + i - 1, j - i + 1);
  }
};

template <std::size_t N, std::size_t M>
bool operator==(const FixedStr<N>& a, const FixedStr<M>& b) { return text_equal(a.view(), b.view()); }
template <std::size_t N>
bool operator==(const FixedStr<N>& a, std::string_view b) { return text_equal(a.view(), b); }
template <std::size_t N>
bool operator==(const FixedStr<N>& a, const char* b) { return text_equal(a.view(), b); }

// Fixed array with Fortran indexing: FArray<double, 200, 3> x; x(i, j) with
// i in 1..200, j in 1..3, first index fastest. Lower bounds may be given with
// FArrayLB for the few tables that start at 0.
template <class T, long long... Dims>
struct FArrayLB;

template <class T, long long Lo, long long Hi>
struct FArrayLB<T, Lo, Hi> {
  static_assert(Hi >= Lo);
  static constexpr std::size_t count = std::size_t(Hi - Lo + 1);
  T a[count];
  T& operator()(long long i) { VYR_BOUNDS("FArray", i, Lo, Hi); return a[i - Lo]; }
  const T& operator()(long long i) const { VYR_BOUNDS("FArray", i, Lo, Hi); return a[i - Lo]; }
  T* data() { return a; }
  const T* data() const { return a; }
  static constexpr std::size_t size() { return count; }
  T* begin() { return a; }
  T* end() { return a + count; }
  const T* begin() const { return a; }
  const T* end() const { return a + count; }
  std::span<T> span() { return {a, count}; }
  std::span<const T> span() const { return {a, count}; }
};

template <class T, long long... Dims>
struct FArray {
  static_assert(sizeof...(Dims) >= 1 && sizeof...(Dims) <= 4);
  static constexpr long long dims[] = {Dims...};
  static constexpr std::size_t rank = sizeof...(Dims);
  static constexpr std::size_t count = std::size_t((Dims * ...));
  T a[count];

  template <class... I>
  T& operator()(I... idx) { return a[offset(idx...)]; }
  template <class... I>
  const T& operator()(I... idx) const { return a[offset(idx...)]; }

  T* data() { return a; }
  const T* data() const { return a; }
  static constexpr std::size_t size() { return count; }
  T* begin() { return a; }
  T* end() { return a + count; }
  const T* begin() const { return a; }
  const T* end() const { return a + count; }
  std::span<T> span() { return {a, count}; }
  std::span<const T> span() const { return {a, count}; }

  // Address of element (idx...), for passing a column or a tail to a routine
  // that takes an array, as Fortran passes a(1, j).
  template <class... I>
  T* at(I... idx) { return a + offset(idx...); }
  template <class... I>
  const T* at(I... idx) const { return a + offset(idx...); }

 private:
  template <class... I>
  static std::size_t offset(I... idx) {
    static_assert(sizeof...(I) == rank, "wrong number of indices");
    const long long ix[] = {static_cast<long long>(idx)...};
    std::size_t off = 0, stride = 1;
    for (std::size_t k = 0; k < rank; ++k) {
      VYR_BOUNDS("FArray", ix[k], 1LL, dims[k]);
      off += std::size_t(ix[k] - 1) * stride;
      stride *= std::size_t(dims[k]);
    }
    return off;
  }
};

// Fixed array with explicit bounds per dimension, for the tables that do not
// start at 1: FArrayB<int, Dim<1, 200>, Dim<0, 3>> izf; izf(i, 0).
template <long long Lo, long long Hi>
struct Dim {
  static_assert(Hi >= Lo);
  static constexpr long long lo = Lo;
  static constexpr long long hi = Hi;
  static constexpr long long extent = Hi - Lo + 1;
};

template <class T, class... D>
struct FArrayB {
  static_assert(sizeof...(D) >= 1 && sizeof...(D) <= 4);
  static constexpr std::size_t rank = sizeof...(D);
  static constexpr long long los[] = {D::lo...};
  static constexpr long long his[] = {D::hi...};
  static constexpr std::size_t count = std::size_t((D::extent * ...));
  T a[count];

  template <class... I>
  T& operator()(I... idx) { return a[offset(idx...)]; }
  template <class... I>
  const T& operator()(I... idx) const { return a[offset(idx...)]; }
  template <class... I>
  T* at(I... idx) { return a + offset(idx...); }
  template <class... I>
  const T* at(I... idx) const { return a + offset(idx...); }

  T* data() { return a; }
  const T* data() const { return a; }
  static constexpr std::size_t size() { return count; }
  T* begin() { return a; }
  T* end() { return a + count; }
  const T* begin() const { return a; }
  const T* end() const { return a + count; }
  std::span<T> span() { return {a, count}; }
  std::span<const T> span() const { return {a, count}; }

 private:
  template <class... I>
  static std::size_t offset(I... idx) {
    static_assert(sizeof...(I) == rank, "wrong number of indices");
    const long long ix[] = {static_cast<long long>(idx)...};
    std::size_t off = 0, stride = 1;
    for (std::size_t k = 0; k < rank; ++k) {
      VYR_BOUNDS("FArrayB", ix[k], los[k], his[k]);
      off += std::size_t(ix[k] - los[k]) * stride;
      stride *= std::size_t(his[k] - los[k] + 1);
    }
    return off;
  }
};

// Views with run-time dimensions over storage owned elsewhere (the work
// array, a block's table, a caller's array): Fortran dummy arrays.
template <class T>
struct View1 {
  T* p = nullptr;
  long long n = 0;
  View1() = default;
  View1(T* base, long long len) : p(base), n(len) {}
  T& operator()(long long i) const { VYR_BOUNDS("View1", i, 1LL, n); return p[i - 1]; }
  T* data() const { return p; }
  long long size() const { return n; }
  T* begin() const { return p; }
  T* end() const { return p + n; }
};

template <class T>
struct View2 {
  T* p = nullptr;
  long long ld = 0;  // leading dimension (rows as declared)
  long long nc = 0;  // columns
  View2() = default;
  View2(T* base, long long rows, long long cols) : p(base), ld(rows), nc(cols) {}
  T& operator()(long long i, long long j) const {
    VYR_BOUNDS("View2 row", i, 1LL, ld);
    VYR_BOUNDS("View2 col", j, 1LL, nc);
    return p[(i - 1) + (j - 1) * ld];
  }
  T* col(long long j) const { VYR_BOUNDS("View2 col", j, 1LL, nc); return p + (j - 1) * ld; }
  T* data() const { return p; }
};

template <class T>
struct View3 {
  T* p = nullptr;
  long long d1 = 0, d2 = 0, d3 = 0;
  View3() = default;
  View3(T* base, long long n1, long long n2, long long n3) : p(base), d1(n1), d2(n2), d3(n3) {}
  T& operator()(long long i, long long j, long long k) const {
    VYR_BOUNDS("View3", i, 1LL, d1);
    VYR_BOUNDS("View3", j, 1LL, d2);
    VYR_BOUNDS("View3", k, 1LL, d3);
    return p[(i - 1) + d1 * ((j - 1) + d2 * (k - 1))];
  }
  T* data() const { return p; }
};

// Constants written as short decimals and held in single precision are
// widened from float: sp(0.3) == double(0.3f).
constexpr double sp(double x) { return static_cast<double>(static_cast<float>(x)); }
