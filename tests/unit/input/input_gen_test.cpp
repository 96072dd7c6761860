// The keyword defaults and the &gen section: which names are keywords, where
// their values go, the indexed families, the special keywords and the babel
// requests. The fatal paths are end-to-end jobs (tests/jobs/cases/gen_*).
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "main/blocks/all.hpp"
#include "main/input/input_gen.hpp"
#include "main/input/keyreg.hpp"
#include "main/runtime/constants.hpp"
#include "main/runtime/io.hpp"
#include "main/win32/fio.hpp"
#include "tests/support/jobdir.hpp"

namespace {

// Every plain keyword of the &gen section, as the user's manual lists them.
const char* const kPlainNames =
    "iguess lewdot igonly isolv nogas idelfrag icpfrag igeopt iqst qstinit nooptr noopta nooptt trust tradmn "
    "tradmx tremx treok trescal trgmx irfo loclmp2c loclmp2v locpostc locpostv ilagr ifollow itrvec itradj "
    "itrcut nhesref irefhup iboys mp2 lmp2 gcphf igcphf gmp2 igmp2 iheter zmpmem idelocv ireson ifastdft idft "
    "jdft isymm idoabe igvball igvbsel lewstr ivanset newcon molchg multip nboden ihfgvb isrlr srlrc srlru "
    "idecon numd ldips iordboy ixtrboy ldens denspc icfit cfitsvd cfitrhs cfiterr mulken incdip ihamtyp iout1 "
    "nmder ifreq freqfrag pertnd irder scalfr isqm massav press tmpini tmpstp ntemp icavity isurf efield "
    "ipolar xhf yhf nosuper mtest mxstrip mxpage mxpr mxrwr nbuck nbcmax ndisk ichange iunit ang1 ang2 ang3 "
    "covfac lcoarse gcoarse dcoarse lmedium gmedium dmedium lfine gfine dfine lufine gufine dufine lgrad "
    "ggrad dgrad gcharge geldens ldftmed gdftmed ddftmed ldftfine gdftfine ddftfine ldftgrad gdftgrad "
    "ddftgrad iqcoarse iqmedium iqfine iqufine iqgrad iqdftmed iqdftfin iqdftgra wispc idfgrdm idfgrdf "
    "idfgrdg idfgrdu idafsav idafcon rdaferr econv dconv icomp iconv irohf lastwv iteravg istavg stdiis "
    "maxdiis maxit noauto noatcor noupdat nops jksep idiag itwice iacc ipopsym vshift idenavg ipvirt maxitg "
    "nogdiis inhess ihuptyp intopt iaccg igrado idelver kesep sconv dlphsc epsin epsout rionst exrad radprb "
    "itypk nohpk esolv0 energy energy2 energy3 iscalapk iblockng idynamic";

// Splitting on whitespace makes the line breaks and the blanks at the joins of kPlainNames
// harmless: a run of blanks counts as one separator and yields no empty word.
std::vector<std::string> split(const std::string& s) {
  std::istringstream in(s);
  std::vector<std::string> v;
  for (std::string w; in >> w;) v.push_back(w);
  return v;
}

// Writes the input file, connects it to unit 12 and the output unit to a
// file of its own; every test starts from the defaults.
class GenSection : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_.connect_output();
    INPDEF();
  }
  // Runs KEYGEN on an input file made of these lines.
  void read(const std::string& text) {
    // The text goes to the unit punit::iogeo before KEYGEN reads it. A test that calls read again
    // in the same body closes unit 12 first, then connects the new text.
    dir_.connect_input(punit::iogeo, "job.in", text);
    KEYGEN();
  }
  // The registry holds at most 128 names: long lists go in sections of 100
  // items, the registry emptied after each; check runs after each section.
  template <class F>
  void read_in_batches(const std::vector<std::string>& items, F check) {
    // With 250 items the sections hold 100, 100 and 50. The min keeps the end iterator of the last
    // batch inside the vector, and an empty list runs no section at all.
    for (std::size_t i = 0; i < items.size(); i += 100) {
      const std::vector<std::string> batch(items.begin() + long(i),
                                           items.begin() + long(std::min(items.size(), i + 100)));
      std::string text = "&gen\n";
      for (const std::string& item : batch) text += " " + item + "\n";
      read(text + "&\n");
      // The check asks the registry which names were read, so it has to run before CLEARKEYHASH
      // empties it. The settings themselves are not reset between batches, since INPDEF is not
      // called here, so values from an early batch can still be tested after the last one.
      check(batch);
      fio::close(12);
      CLEARKEYHASH();
    }
  }
  std::vector<std::string> output() { return dir_.lines(); }
  static bool user_set(const char* name) { return ISUSRIN(name, 10) == 1; }

  JobDir dir_;
};

TEST(GenImaint, FirstCharacterOnly) {
  // The characters / and : stand directly before 0 and after 9 in ASCII, so an off-by-one in the
  // digit range would show up here. A leading blank or minus sign also gives 0, as does text with
  // no first character.
  const struct {
    const char* text;
    int flag;
  } rows[] = {{"0", 1}, {"9abc", 1}, {"5", 1}, {"a1", 0}, {" 1", 0}, {"-1", 0}, {"", 0}, {"/", 0}, {":", 0}};
  for (const auto& r : rows) {
    // The start value -7 is neither expected result, so the test fails if IMAINT leaves the flag
    // untouched.
    int flag = -7;
    IMAINT(r.text, flag);
    EXPECT_EQ(flag, r.flag) << '"' << r.text << '"';
  }
}

TEST(GenTable, HoldsEveryPlainKeywordOnce) {
  std::set<std::string> listed;
  // The insert reports false for a name already present, which catches a name typed twice in the
  // list; the loop below does the same for the table.
  for (const std::string& n : split(kPlainNames)) EXPECT_TRUE(listed.insert(n).second) << n;
  std::set<std::string> table;
  for (const genkw::Key& k : genkw::keys()) {
    // Names are compared on eight characters, so a longer table entry could not be matched in
    // full.
    EXPECT_LE(k.name.size(), 8u) << k.name;
    EXPECT_TRUE(table.insert(std::string(k.name)).second) << "twice: " << k.name;
  }
  // Comparing whole sets works in both directions: a keyword missing from the table fails, and so
  // does a table entry that the list does not name. A new keyword therefore has to be added in
  // both places.
  EXPECT_EQ(table, listed);
}

TEST(GenTable, NoKeywordHidesBehindAFamily) {
  // A family that ignores a name without a digit would swallow any keyword
  // that begins with its prefix.
  for (const genkw::Family& f : genkw::families()) {
    for (const genkw::Key& k : genkw::keys()) {
      if (!k.name.starts_with(f.prefix)) continue;
      // A keyword that shares the prefix needs pass_on, so that a name without a digit goes on to
      // the plain table. With the prefix ip, for example, ipolar must still reach its own setting.
      EXPECT_TRUE(f.pass_on) << k.name << " behind " << f.prefix;
      // Even with pass_on, a digit right after the prefix would make the keyword look like a
      // family member, so no plain name may have one there.
      EXPECT_FALSE(k.name.size() > f.prefix.size() && k.name[f.prefix.size()] >= '0' &&
                   k.name[f.prefix.size()] <= '9')
          << k.name;
    }
  }
}

TEST_F(GenSection, EveryKeywordIsAccepted) {
  molsize.natom = 1;
  atlabel.atlab(1) = "C1";
  std::vector<std::string> items;
  // The value for iout1 is 6 and not 1 because this keyword sets the output unit, and the output
  // of the following sections should stay where it is.
  for (const std::string& n : split(kPlainNames)) items.push_back(n + (n == "iout1" ? " 6" : " 1"));
  for (const char* s : {"basis sto-3g", "ipkat 1", "mfham 1", "babel mol", "babelg xyz"}) items.push_back(s);
  for (const genkw::Family& f : genkw::families()) {
    // The lowest and the highest index of the family are both tried, so a bound that is one too
    // small for the last member is noticed.
    items.push_back(std::string(f.prefix) + "1 1");
    items.push_back(std::string(f.prefix) + std::to_string(f.bound) + " 1");
  }
  read_in_batches(items, [&](const std::vector<std::string>& batch) {
    for (const std::string& item : batch) {
      // The name ends at the first blank or after eight characters, whichever comes first: "basis
      // sto-3g" gives "basis", and a longer family name is cut just as the registry cuts it.
      const std::string name = item.substr(0, std::min<std::size_t>(item.find(' '), 8));
      EXPECT_TRUE(user_set(name.c_str())) << name;
    }
  });
  EXPECT_EQ(pkaflg.ipkat, 1);
  EXPECT_EQ(atbasnm.basis, "sto-3g");
  EXPECT_EQ(babelset.nbabel, 1);
  EXPECT_EQ(babelset.nbabelg, 1);
}

TEST_F(GenSection, EachKeywordHasItsOwnSetting) {
  // Distinct values for all keywords: each must read back its own, so no two
  // keywords share a setting except the documented aliases.
  std::vector<std::string> items;
  std::map<std::string, int> value;
  // The counter is raised before use, so the first keyword gets 101, the next 102, and so on
  // without repeats.
  int v = 100;
  for (const genkw::Key& k : genkw::keys()) {
    if (k.kind != genkw::Kind::Int && k.kind != genkw::Kind::Real) continue;
    value[std::string(k.name)] = ++v;
    items.push_back(std::string(k.name) + " " + std::to_string(v));
  }
  // Nothing is checked per batch. The values are compared after the last section, so a keyword
  // that overwrites the setting of an earlier one is found even when the two are in different
  // batches.
  read_in_batches(items, [](const std::vector<std::string>&) {});
  const std::map<std::string, std::string> alias = {{"gcphf", "igcphf"}, {"gmp2", "igmp2"}};
  for (const genkw::Key& k : genkw::keys()) {
    if (k.kind != genkw::Kind::Int && k.kind != genkw::Kind::Real) continue;
    // For an alias pair the expected number is that of the second name, for instance igcphf for
    // gcphf. This holds as long as the table lists the second name later, because the last value
    // written stays.
    std::string last(k.name);
    if (auto a = alias.find(last); a != alias.end()) last = a->second;
    const double got = k.kind == genkw::Kind::Int ? *k.ival : *k.rval;
    EXPECT_EQ(got, value[last]) << k.name;
  }
}

TEST_F(GenSection, NoSectionKeepsDefaultsAndEmptyRegistry) {
  read("&zmat\nO\n&\n");
  EXPECT_EQ(keyreg.nkywd, 0);
  EXPECT_EQ(taskflg.igeopt, 0);
  EXPECT_EQ(kw89.maxit, 48);
  // This is 298.15 rounded to single precision and widened to double, and the 0.3 of the next line
  // is treated alike; comparing with the plain decimal would fail.
  EXPECT_EQ(kw154.tmpini, 298.1499938964844);
  EXPECT_EQ(kw138.trust, 0.30000001192092896);
}

TEST_F(GenSection, NamesAndSeparators) {
  for (const char* line : {"&gen igeopt 2 &", "&GEN IGEOPT=2 &", "$gen Igeopt,2 $", "&gen\n  igeopt\t2\n&",
                           "junk &gen igeopt 2 &end"}) {
    // Going back to the defaults before each spelling makes sure that the 2 comes from the line
    // under test and not from the one before.
    INPDEF();
    read(std::string(line) + "\n");
    EXPECT_EQ(taskflg.igeopt, 2) << line;
    EXPECT_TRUE(user_set("igeopt")) << line;
    EXPECT_EQ(keyreg.nkywd, 1) << line;
    fio::close(12);
  }
}

TEST_F(GenSection, LaterValueWinsAndRegistryHoldsOneName) {
  read("&gen maxit 10\n maxit 20 &\n");
  EXPECT_EQ(kw89.maxit, 20);
  EXPECT_EQ(keyreg.nkywd, 1);
}

TEST_F(GenSection, OnlyEightCharactersCount) {
  // The three names are cut to iqdftfin, iqdftmed and ldftfine, which are the keywords in the
  // table.
  read("&gen iqdftfine 7 iqdftmedium 6 ldftfinest 3 &\n");
  EXPECT_EQ(kw118.iqdisk(8), 7);
  EXPECT_EQ(kw118.iqdisk(9), 6);
  EXPECT_EQ(kw106.lgrid(8), 3);
  EXPECT_TRUE(user_set("iqdftfin"));
}

TEST_F(GenSection, FamilyMembers) {
  read("&gen ip5 3 IP500 4 iopt147 1 opt12 2.5 cut5 1e-3 xexl3 0.5 ycornl9 0.25 rndsym2 1.5\n"
       " iqdisk7 3 ndfgrdu2 9 naydaf9 4 gconv7 1e-6 ipolar 2 &\n");
  EXPECT_EQ(kwopts.ip(5), 3);
  EXPECT_EQ(kwopts.ip(500), 4);
  // The members next to the ones that were set keep their defaults, here 1 and further down 200
  // for naydaf(10), which shows that the index is not shifted.
  EXPECT_EQ(kwopts.ip(4), 1);
  EXPECT_EQ(kwopts.iopt(147), 1);
  EXPECT_EQ(kwopts.opt(12), 2.5);
  EXPECT_EQ(cuts.cut(5), 1e-3);
  EXPECT_EQ(kw29.xexl(3), 0.5);
  EXPECT_EQ(kw27.ycornl(9), 0.25);
  EXPECT_EQ(kw171.rndsym(2), 1.5);
  EXPECT_EQ(kw118.iqdisk(7), 3);
  EXPECT_EQ(kw30.ndfgrdu(2), 9);
  EXPECT_EQ(dafcon.naydaf(9), 4);
  EXPECT_EQ(dafcon.naydaf(10), 200);
  EXPECT_EQ(optset.gconv(7), 1e-6);
  EXPECT_EQ(kw108.ipolar, 2);
  EXPECT_EQ(uset.uset(3), 1);
  EXPECT_EQ(uset.uset(14), 1);
}

TEST_F(GenSection, CutoffFlags) {
  const struct {
    const char* item;
    int extra;
  } rows[] = {{"cut5", 0}, {"cut20", 6}, {"cut25", 7}, {"cut28", 8}, {"ichange", 0}};
  for (const auto& r : rows) {
    INPDEF();
    read(std::string("&gen ") + r.item + " 1 &\n");
    // All 100 flags are compared, so a flag raised by mistake is found too. An extra of 0 matches
    // no k, as the loop starts at 1, and stands for flag 3 alone.
    for (int k = 1; k <= 100; ++k) {
      const bool want = k == 3 || k == r.extra;
      EXPECT_EQ(uset.uset(k), want ? 1 : 0) << r.item << " uset " << k;
    }
    fio::close(12);
  }
}

TEST_F(GenSection, FamilyPrefixWithoutDigitIsIgnored) {
  // The value word is consumed and the next pair is read as usual.
  read("&gen xexl 5 xexlq 5 gconvx 1 naydafz 3 rndsym 2 ndfgrdfa 1 iqdiskz 4 maxit 7 &\n");
  for (double x : kw29.xexl) EXPECT_EQ(x, 0.0);
  // The default, 0.00045 in single precision, shows that gconvx did not fall back to the first
  // member.
  EXPECT_EQ(optset.gconv(1), 0.00044999999227002263);
  EXPECT_EQ(dafcon.naydaf(1), 200);
  EXPECT_EQ(kw118.iqdisk(1), 1);
  EXPECT_EQ(kw89.maxit, 7);
  EXPECT_EQ(uset.uset(14), 0);
  // An ignored name still enters the registry, so being registered does not prove that a value was
  // stored.
  EXPECT_TRUE(user_set("xexlq"));
}

TEST_F(GenSection, SpecialKeywords) {
  molsize.natom = 3;
  atlabel.atlab(1) = "O1";
  atlabel.atlab(2) = "H2";
  atlabel.atlab(3) = "H3";
  read("&gen basis 6-311G##(D) iboys 2 noauto 3 gcphf 5 igmp2 6 ipkat H3 nohpk 1\n"
       " mfham 1 mfham 2 idelfrag 9 iout1 7 tradmn 0.1 trgmx 0.2 &\n");
  // The basis name is stored in lower case and with each # turned into *.
  EXPECT_EQ(atbasnm.basis, "6-311g**(d)");
  EXPECT_EQ(uset.uset(15), 1);
  EXPECT_EQ(kw26.locpostv, 2);
  EXPECT_EQ(kw26.locpostc, -1);
  EXPECT_EQ(kw94.noauto, 3);
  EXPECT_EQ(kw95.noauto2, 3);
  EXPECT_EQ(kw190.igcphf, 5);
  EXPECT_EQ(kw190.igmp2, 6);
  // The label H3 is looked up among the atom labels set above and becomes the atom number 3.
  EXPECT_EQ(pkaflg.ipkat, 3);
  EXPECT_EQ(pkaflg.ipkanohp, 1);
  EXPECT_EQ(iout.iout, 7);
  EXPECT_TRUE(user_set("_trust_"));
  EXPECT_TRUE(user_set("_trust2_"));
  EXPECT_TRUE(user_set("iboys"));
  // The output unit is global and outlives this test, so it goes back to 6 after iout1 moved it to
  // 7, and unit 7 is closed.
  iout.iout = 6;
  fio::close(7, true);
  const std::vector<std::string> lines = output();
  // The message comes once per occurrence: a repeated name has one registry entry but is still
  // handled twice.
  EXPECT_EQ(std::count(lines.begin(), lines.end(), " keyword mfham is obsolete and will be ignored"), 2);
}

TEST_F(GenSection, SectionEndsOnlyInANamePosition) {
  // The &x stands where a value is expected and becomes the basis name. The $ stands where a name
  // is expected and ends the section, so maxit 9 is not read.
  read("&gen basis &x maxit 5 $ maxit 9\n");
  EXPECT_EQ(atbasnm.basis, "&x");
  EXPECT_EQ(kw89.maxit, 5);
}

TEST_F(GenSection, BabelRequests) {
  // The part before the dot goes to the first array and the whole word to the second; without a
  // dot both get the same text. The two long words have 16 characters and must come back uncut.
  read("&gen babel mol babel pdb.ent babelg xyz babel abcdefghijklmnop babelg a.bcdefghijklmno &\n");
  ASSERT_EQ(babelset.nbabel, 3);
  EXPECT_EQ(babelset.babel1(1), "mol");
  EXPECT_EQ(babelset.babel2(1), "mol");
  EXPECT_EQ(babelset.babel1(2), "pdb");
  EXPECT_EQ(babelset.babel2(2), "pdb.ent");
  EXPECT_EQ(babelset.babel1(3), "abcdefghijklmnop");
  ASSERT_EQ(babelset.nbabelg, 2);
  EXPECT_EQ(babelset.babelg1(1), "xyz");
  EXPECT_EQ(babelset.babelg2(2), "a.bcdefghijklmno");
}

TEST(GenBabel, BlanksAreSkipped) {
  INPDEF();
  GETBABEL("babel", " m o l.x  y z");
  EXPECT_EQ(babelset.babel1(1), "mol");
  EXPECT_EQ(babelset.babel2(1), "mol.xyz");
}

TEST(GenOutputUnit, ReservedUnits) {
  for (int u : {-1, 0, 5, 9, 10, 11, 12, 13, 22, 23, 50, 61, 68, 69, 70, 71, 72, 81, 82, 89, 93})
    EXPECT_TRUE(genkw::reserved_unit(u)) << u;
  // Units 6 and 7 have to stay free, as the tests above pass both to iout1.
  for (int u : {1, 2, 6, 7, 8, 42, 99}) EXPECT_FALSE(genkw::reserved_unit(u)) << u;
}

}  // namespace
