#include "app/PoolModel.h"
#include "GuiTestSupport.h"
#include "fakes/FakeClock.h"
#include "fakes/ScriptedDialog.h"
#include "fakes/TempDir.h"

#include <QItemSelectionModel>
#include <QTableView>

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

// prefix + i (not "r" + …: gcc 12 warns wrongly about that, -Wrestrict)
std::string numbered(const char* prefix, int i)
{
    std::string text = prefix;
    text += std::to_string(i);
    return text;
}

// The pool's list while other threads change the pool faster than the UI thread looks: once the
// UI thread has had its turn, the list shows the pool row for row, and a row the user selected
// that is still there is still selected.
class PoolModelTest : public ::testing::Test {
protected:
    PoolModelTest() { ensureApplication(); }

    // The model's rows as "id:status:text", and the pool's.
    static std::vector<std::string> shown(const PoolModel& model)
    {
        std::vector<std::string> out;
        for (int r = 0; r < model.rowCount(); ++r) {
            const PoolEntry& e = model.entryAt(r);
            out.push_back(std::to_string(e.id) + ":" + e.status + ":" + e.text);
        }
        return out;
    }
    std::vector<std::string> inPool() const
    {
        std::vector<std::string> out;
        for (const PoolEntry& e : pool.rows()) {
            out.push_back(std::to_string(e.id) + ":" + e.status + ":" + e.text);
        }
        return out;
    }

    TempDir root;
    FakeClock clock;
    StatusLine statusLine;
    SentCounter sent;
    ActivityLog log{clock, statusLine, sent};
    ScriptedDialog dialog;
    CoordinationFlags flags;
    std::mutex fileMutex;
    PoolFile file{root.path() / "fsc.qz", fileMutex};
    PoolMemory memory{root.path() / "cf"};
    SendPool pool{{file, memory, log, statusLine, dialog, flags, root.path()}};
};

TEST_F(PoolModelTest, ABurstFromOtherThreadsEndsWithTheListShowingThePool)
{
    // A few changes are followed one by one; many in one turn are taken as one change of layout.
    for (const int rounds : {2, 60}) {
        SCOPED_TRACE(rounds);
        pool.deleteSelected([&] {
            std::vector<EntryId> all;
            for (const PoolEntry& e : pool.rows()) {
                all.push_back(e.id);
            }
            return all;
        }());
        std::vector<EntryId> ids;
        for (int i = 0; i < 40; ++i) {
            ids.push_back(pool.append("", numbered("r", i), "人工转换", std::string(PoolEntry::kLinked)));
        }
        PoolModel model(pool);
        QTableView view;
        view.setModel(&model);
        view.setSelectionBehavior(QAbstractItemView::SelectRows);
        view.setSelectionMode(QAbstractItemView::ExtendedSelection);
        view.selectRow(30); // r30: stays
        view.selectionModel()->select(model.index(3, 0),
                                      QItemSelectionModel::Select | QItemSelectionModel::Rows);

        std::thread worker([&] {
            for (int i = 0; i < rounds; ++i) {
                pool.append("", numbered("a", i), "青鸟（云数据）", std::string(PoolEntry::kLinked));
                for (const char* priority : {"p", "q"}) {
                    pool.insertPriority("", numbered(priority, i), "好单推荐",
                                        std::string(PoolEntry::kLinked));
                }
                pool.takeNext();
                pool.setColumn(ids[static_cast<std::size_t>(i % 20 + 10)], PoolColumn::Images, "x.jpg");
                pool.remove(ids[static_cast<std::size_t>(i % 2 == 0 ? 3 : 35 - i % 4)]);
            }
            pool.deleteSelected({ids[5], ids[7], ids[9]});
        });
        worker.join();
        ASSERT_TRUE(pumpUntil([&] { return shown(model) == inPool(); }));

        const QModelIndexList selected = view.selectionModel()->selectedRows();
        ASSERT_EQ(selected.size(), 1);
        EXPECT_EQ(model.entryAt(selected.front().row()).text, "r30");
    }
}

} // namespace
