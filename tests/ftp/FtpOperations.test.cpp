// The assembly of the FTP operations: every session type a starter names
// has a table that can begin, or is known not to be built yet.

#include "ftp/FtpOperations.h"
#include "ftp/core/FTPMachine.h"
#include "ftp/core/FTPSessionTypes.h"
#include "platform/Text.h"

#include <gtest/gtest.h>

TEST(FtpOperations, EverySessionTypeHasATableWhoseFirstStepHasARow)
{
    installFtpOperations();
    // Their starters end at once with an error until their tables exist.
    const QStringList notYetBuilt = {};
    const MachineRegistry& registry = MachineRegistry::instance();
    for (const QString& type : ftp::kAll) {
        SCOPED_TRACE(type.toStdString());
        const Machine* machine = registry.find(type);
        if (notYetBuilt.contains(type)) {
            EXPECT_EQ(machine, nullptr) << "built now: take it off the list";
            continue;
        }
        ASSERT_NE(machine, nullptr);
        EXPECT_TRUE(platform::ieq(machine->type, type));
        const bool firstStepHasARow = std::any_of(machine->rows.begin(), machine->rows.end(), [&](const Row& row) {
            return platform::ieq(row.step, machine->firstStep);
        });
        EXPECT_TRUE(firstStepHasARow) << machine->firstStep.toStdString();
    }
    // And no table is out of every starter's reach.
    for (const QString& type : registry.types())
        EXPECT_TRUE(ftp::kAll.contains(type, Qt::CaseInsensitive)) << type.toStdString();
}
