#include "main/scf/gvb.hpp"

#include "main/blocks/all.hpp"

void HAMCONV(int /*iter*/, int /*mode*/) {}  // STUB
void ZOCCMIX(int /*iter*/) {}  // STUB
void OCCMIX(int /*iter*/, double* /*rot*/, double* /*wnx*/, double* /*wo1*/, double* /*wo2*/) {}  // STUB
void TRNUP(const double* /*rot*/, double* /*wnx*/, double* /*wo1*/) {}  // STUB
void ZVIRTMIX(int /*iter*/, int /*mode*/) {}  // STUB
void VIRTMIX(int /*iter*/, int /*mode*/, double* /*transvir*/, double* /*fockvirt*/, double* /*workspac*/) {}  // STUB
void ROTINFO(int /*iter*/, int /*nown*/, int /*nsm*/, double* /*f*/, double* /*rot*/, double& /*xmax*/) {}  // STUB
