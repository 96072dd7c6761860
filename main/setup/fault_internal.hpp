// Shared pieces of the job settings listing: its line layouts and the
// continuation of the narrative (initial guess to cutoff multiplier).
#pragma once

#include <string_view>

#include "main/blocks/runtime.hpp"
#include "main/input/keyreg.hpp"

namespace fault {

// Line layouts of the narrative. A layout ends after its last item, so the
// texts behind a number are optional.
inline constexpr std::string_view kNote = "(3x,a,a)";
inline constexpr std::string_view kNoteI4 = "(3x,a,i4,a,i4)";
inline constexpr std::string_view kNoteI3 = "(3x,a,i3,a)";
inline constexpr std::string_view kNoteF6 = "(3x,a,f6.3,a)";
inline constexpr std::string_view kNoteE10 = "(3x,a,1pe10.2,a)";
inline constexpr std::string_view kNoteF18 = "(3x,a,f18.11,a)";
inline constexpr std::string_view kHead = "(1x,a,a)";
inline constexpr std::string_view kHeadF10 = "(1x,a,f10.6)";
inline constexpr std::string_view kCoef = "(8f10.6)";
inline constexpr std::string_view kParam = "(5x,a,'...',5x,2(1pe12.3))";
inline constexpr std::string_view kThermo = "(3x,a,i4,a/5x,f8.2,a,f8.2,a)";
inline constexpr std::string_view kField = "(4x,3(1x,a3,f8.5))";

// Lines kept at their defaults are listed too when ip(192) is 2 or more.
inline bool verbose() { return kwopts.ip(192) >= 2; }

// 1 when the user wrote the keyword in &gen.
inline bool user_set(std::string_view name) { return ISUSRIN(name, static_cast<int>(name.size())) == 1; }

// The narrative from the initial guess to the cutoff multiplier.
void fault_options(int iunit);

}  // namespace fault
