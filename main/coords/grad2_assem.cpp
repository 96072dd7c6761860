#include "main/coords/grad2.hpp"

#include "main/blocks/all.hpp"

void GASSBL(int /*iat*/, int /*lnew*/, int /*lold*/, int /*n*/, const double* /*ints*/, const double* /*den*/, GradArray& /*g*/) {}  // STUB
void GASSBLJ(int /*iat*/, int /*lnew*/, int /*lold*/, int /*n*/, const double* /*ints*/, const double* /*a*/, const double* /*w*/, GradArray& /*g*/) {}  // STUB
void GASSEMJ(int /*iat*/, int /*lnew*/, int /*lold*/, int /*n*/, double* /*ints*/, GradArray& /*g*/, const double* /*den*/) {}  // STUB
void GASSEMJT(int /*iat*/, int /*lnew*/, int /*lold*/, int /*n*/, double* /*ints*/, GradArray& /*g*/, const double* /*den*/) {}  // STUB
void GASSEM(int /*iat*/, double* /*ints*/, GradArray& /*g*/, const double* /*den*/) {}  // STUB
void DEROUT(std::string_view /*label*/, const GradArray& /*g*/, int /*length*/) {}  // STUB
