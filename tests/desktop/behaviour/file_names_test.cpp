// The names the glue window proposes for the new file.

#include "file_names.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <string>

namespace quorvel::desktop {
namespace {

struct Named {
    const char* name;
    std::string path, newFile;
};

void PrintTo(const Named& c, std::ostream* os) { *os << c.name; }

class NewFileNameTest : public testing::TestWithParam<Named> {};

// Files that are not there are judged by their names where that is safe:
// a template and a recovery file, never a checksum file (it might be the
// person's own).
TEST_P(NewFileNameTest, IsTheFileTheSetWasSplitFrom) { EXPECT_EQ(NewFileNameFor(GetParam().path), GetParam().newFile); }

INSTANTIATE_TEST_SUITE_P(Cases, NewFileNameTest,
                         testing::Values(Named{"Template", "/d/x.bin.tem", "/d/x.bin"},
                                         Named{"TemplateInCapitals", "/d/x.bin.TEM", "/d/x.bin"},
                                         Named{"RecoveryFile", "/d/x.bin.rec003", "/d/x.bin"},
                                         Named{"UnknownChecksumFileStays", "/d/x.iso.sha256", "/d/x.iso.sha256"},
                                         Named{"AnyOtherFileStays", "/d/x.bin", "/d/x.bin"}),
                         [](const testing::TestParamInfo<Named>& info) { return info.param.name; });

struct Proposal {
    const char* name;
    std::string newFileBox, templateBox, proposed;
};

void PrintTo(const Proposal& c, std::ostream* os) { *os << c.name; }

class ProposedNewFileTest : public testing::TestWithParam<Proposal> {};

// The Save As dialog starts from the new file's name, never from the
// template, which Enter there would offer to replace.
TEST_P(ProposedNewFileTest, NamesTheNewFileInItsFolder)
{
    EXPECT_EQ(ProposedNewFile(GetParam().newFileBox, GetParam().templateBox, "/work"), GetParam().proposed);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ProposedNewFileTest,
    testing::Values(Proposal{"TheBoxsFile", "/out/copy.bin", "/d/small.bin.tem", "/out/copy.bin"},
                    Proposal{"TheBoxRelative", "../out/./copy.bin", "/d/small.bin.tem", "/out/copy.bin"},
                    Proposal{"EmptyBoxTakesTheSetsFileInItsFolder", "", "/d/small.bin.tem", "/d/small.bin"},
                    Proposal{"BlankBoxToo", "   ", "data/small.bin.tem", "/work/data/small.bin"},
                    Proposal{"BothEmpty", "", "", ""}),
    [](const testing::TestParamInfo<Proposal>& info) { return info.param.name; });

struct Chosen {
    const char* name;
    std::string chosen, templateBox, box;
};

void PrintTo(const Chosen& c, std::ostream* os) { *os << c.name; }

class NewFileChosenTest : public testing::TestWithParam<Chosen> {};

TEST_P(NewFileChosenTest, KeepsTheNameChosenWithoutATemplateSuffix)
{
    EXPECT_EQ(NewFileChosen(GetParam().chosen, GetParam().templateBox), GetParam().box);
}

INSTANTIATE_TEST_SUITE_P(Cases, NewFileChosenTest,
                         testing::Values(Chosen{"AnyName", "/o/copy.bin", "/d/x.bin.tem", "/o/copy.bin"},
                                         Chosen{"LikeATemplate", "/o/backup.TEM", "/d/x.bin.tem", "/o/backup"},
                                         Chosen{"LikeARecoveryFile", "/o/backup.rec001", "", "/o/backup.rec001"},
                                         Chosen{"TheTemplatesOwnStandIn", "/d/x.bin.rec001", "/d/x.bin.rec001",
                                                "/d/x.bin"}),
                         [](const testing::TestParamInfo<Chosen>& info) { return info.param.name; });

}  // namespace
}  // namespace quorvel::desktop
