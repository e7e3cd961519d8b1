#pragma once

#include "pool/SendPool.h"

#include "fakes/FakeClock.h"
#include "fakes/ScriptedDialog.h"
#include "fakes/TempDir.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// A pool over real files in a temporary program folder, with a scripted dialog.
struct PoolFixture : ::testing::Test {
    TempDir root;
    FakeClock clock;
    StatusLine statusLine;
    SentCounter sent;
    ActivityLog log{clock, statusLine, sent};
    ScriptedDialog dialog;
    CoordinationFlags flags;
    std::mutex fileMutex;
    PoolFile file{root.path() / "config" / "fsc.qz", fileMutex};
    PoolMemory memory{root.path() / "cache" / "cf"};
    SendPool pool{{file, memory, log, statusLine, dialog, flags, root.path() / "cache"}};

    // Rows "r0".."r<n-1>" appended, the first sent ones taken by the engine.
    std::vector<EntryId> fill(int rows, int sent)
    {
        std::vector<EntryId> ids;
        for (int i = 0; i < rows; ++i) {
            std::string text = "r";
            text += std::to_string(i); // not "r" + …: gcc 12 warns wrongly about that (-Wrestrict)
            ids.push_back(pool.append("", text, "人工转换", std::string(PoolEntry::kLinked)));
        }
        for (int i = 0; i < sent; ++i) {
            pool.takeNext();
        }
        return ids;
    }

    void clearPool()
    {
        std::vector<EntryId> all;
        for (const PoolEntry& e : pool.rows()) {
            all.push_back(e.id);
        }
        pool.deleteSelected(all);
    }

    // The rows as "text" for waiting rows and "text*" for sent ones.
    std::vector<std::string> layout() const
    {
        std::vector<std::string> out;
        for (const PoolEntry& e : pool.rows()) {
            out.push_back(e.text + (e.isSent() ? "*" : ""));
        }
        return out;
    }

    std::string poolLabel() const { return statusLine.label(StatusLine::Label::Pool).text; }
    std::vector<std::string> logTexts() const
    {
        std::vector<std::string> out;
        for (const LogRow& row : log.rows()) {
            out.insert(out.begin(), row.text); // oldest first
        }
        return out;
    }
};

// Applies the pool's changes to a copy of its rows, as a view does.
class PoolMirror {
public:
    void apply(const PoolChange& change)
    {
        std::vector<PoolEntry> changed;
        for (const PoolRow& row : change.rows) {
            changed.push_back(*row);
        }
        switch (change.kind) {
        case PoolChange::Kind::Reset:
            rows = changed;
            break;
        case PoolChange::Kind::Inserted:
            rows.insert(rows.begin() + static_cast<std::ptrdiff_t>(change.first), changed.begin(),
                        changed.end());
            break;
        case PoolChange::Kind::Removed:
            rows.erase(rows.begin() + static_cast<std::ptrdiff_t>(change.first),
                       rows.begin() + static_cast<std::ptrdiff_t>(change.first + change.count));
            break;
        case PoolChange::Kind::Changed:
            rows.at(change.first) = changed.at(0);
            break;
        }
        EXPECT_EQ(rows.size(), change.rowCount);
        boundary = change.boundary;
    }

    std::vector<PoolEntry> rows;
    std::size_t boundary = 0;
};
