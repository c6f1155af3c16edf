// The thread that sends a file's full batches (BatchSender) on the three repositories:
// batches handed over faster than they go wait in order behind the one under way, and a
// refused batch ends the run with its row's mark while what was handed over after it is
// dropped.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "BatchSender.h"
#include "ChannelKit.h"
#include "RowBatch.h"
#include "tvDaHeader.h"

using namespace quillon;

namespace {

class BatchSenderTest : public testing::TestWithParam<RepositoryKind> {
protected:
    void SetUp() override {
        if (const std::string why = RepositoryUnavailable(GetParam()); !why.empty()) GTEST_SKIP() << why;
        f_ = std::make_unique<ChannelFixture>(GetParam());
        h_ = tvDa::ConnectDB(f_->repository.c_str(), f_->userName.c_str(), f_->password.c_str(), nullptr, 1);
        ASSERT_GE(h_, 0) << tvDa::LastErrorText(-1);
        // Each row refers to the row before it; a trigger makes every insert slow, so that
        // batches handed over at once queue up behind the one under way.
        const bool mariaDb = GetParam() == RepositoryKind::MariaDb;
        const std::vector<std::string> statements =
            mariaDb ? std::vector<std::string>{
                          "CREATE TABLE CHAIN (K INTEGER NOT NULL PRIMARY KEY, V INTEGER, "
                          "FOREIGN KEY (V) REFERENCES CHAIN (K)) ENGINE=InnoDB",
                          "CREATE TRIGGER CHAIN_SLOW BEFORE INSERT ON CHAIN FOR EACH ROW BEGIN "
                          "DECLARE i INT DEFAULT 0; WHILE i < 300 DO SET i = i + 1; END WHILE; END"}
                    : std::vector<std::string>{
                          "CREATE TABLE CHAIN (K INTEGER NOT NULL PRIMARY KEY, V INTEGER REFERENCES CHAIN (K))",
                          "CREATE TRIGGER CHAIN_SLOW FOR CHAIN BEFORE INSERT AS DECLARE I INTEGER = 0; BEGIN "
                          "WHILE (I < 300) DO I = I + 1; END"};
        for (const std::string& sql : statements)
            ASSERT_GE(tvDa::UpdateRecords(h_, sql.c_str()), 0) << sql << tvDa::LastErrorText(h_);
        ASSERT_GE(tvDa::UpdateRecords(h_, "INSERT INTO CHAIN (K, V) VALUES (0, NULL)"), 0) << tvDa::LastErrorText(h_);
        ASSERT_TRUE(tvDa::BeginTransaction(h_));
    }
    void TearDown() override {
        if (h_ >= 0) tvDa::DisconnectDB(h_);
    }

    // Rows K = first .. first + count - 1, each referring to K - 1 (or to `parent` for the
    // first), marked with K.
    static tvDa::RowBatch Chain(int first, int count, int parent) {
        tvDa::RowBatch batch;
        for (int k = first; k < first + count; ++k)
            batch.Add("CHAIN", {"K", "V"}, {std::to_string(k), std::to_string(k == first ? parent : k - 1)}, k);
        return batch;
    }
    int64_t Count() const {
        return f_->QueryNumber("SELECT COUNT(*) AS N FROM CHAIN");
    }

    std::unique_ptr<ChannelFixture> f_;
    int32_t h_ = -1;
};

INSTANTIATE_TEST_SUITE_P(Repository, BatchSenderTest, AllRepositories(), testing::PrintToStringParamName());

}  // namespace

TEST_P(BatchSenderTest, BatchesGoInTheOrderTheyWereHandedOver) {
    constexpr int kBatches = 6, kRows = 200;
    BatchSender sender(h_);
    for (int b = 0; b < kBatches; ++b) {
        tvDa::RowBatch batch = Chain(1 + b * kRows, kRows, b * kRows);
        ASSERT_TRUE(sender.Send(batch));
        EXPECT_TRUE(batch.Empty());  // handed back empty, to be filled again
    }
    const BatchSender::Outcome outcome = sender.Wait();
    EXPECT_TRUE(outcome.sent) << outcome.reason;
    ASSERT_TRUE(tvDa::EndTransaction(h_, true)) << tvDa::LastErrorText(h_);
    EXPECT_EQ(Count(), 1 + kBatches * kRows);
}

// The second batch holds a row whose parent does not exist: the outcome names its mark
// and the server's reason; a batch handed over afterwards is refused at once, and the
// sender takes batches again after Wait.
TEST_P(BatchSenderTest, ARefusedBatchEndsTheRunWithItsRowsMark) {
    BatchSender sender(h_);
    tvDa::RowBatch first = Chain(1, 100, 0), orphan = Chain(101, 100, 100), later = Chain(1001, 100, 100);
    orphan.Clear();
    for (int k = 101; k <= 200; ++k)
        orphan.Add("CHAIN", {"K", "V"}, {std::to_string(k), std::to_string(k == 150 ? 99999 : k - 1)}, k);
    ASSERT_TRUE(sender.Send(first));
    ASSERT_TRUE(sender.Send(orphan));
    // Whether `later` was still taken depends on how far the sender got; either way it is
    // not sent once the orphan was refused.
    sender.Send(later);
    const BatchSender::Outcome outcome = sender.Wait();
    EXPECT_FALSE(outcome.sent);
    EXPECT_EQ(outcome.refusedMark, 150);
    EXPECT_FALSE(outcome.reason.empty());
    EXPECT_EQ(outcome.reason.find("row "), std::string::npos) << outcome.reason;  // the library's place is cut off
    tvDa::RowBatch again = Chain(101, 100, 100);
    ASSERT_TRUE(sender.Send(again));
    EXPECT_TRUE(sender.Wait().sent);
    ASSERT_TRUE(tvDa::EndTransaction(h_, true)) << tvDa::LastErrorText(h_);
    EXPECT_EQ(Count(), 201);  // the root, the first, the mended second; never `later`
}
