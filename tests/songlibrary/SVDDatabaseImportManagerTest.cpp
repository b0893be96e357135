// The import manager on a real writer: what it answers with nothing queued, and what each
// client hears when a client's imports are cancelled while others wait or are suspended.
#include "songlibrary/Daemon/Import/SVDDatabaseImportManager.h"

#include "platform/dispatch/Clock.h"
#include "songlibrary/Daemon/Import/SVDServiceDatabaseImport.h"
#include "songlibrary/Daemon/Import/SVDTestImportOperation.h"
#include "songlibrary/Daemon/diagnostics/SVDMutableDiagnostic.h"
#include "tests/songlibrary/SVDWriterFixture.h"

#include <condition_variable>
#include <map>

namespace svdtest {
namespace {

using songvaultd::SVDDatabaseImportManager;
using songvaultd::SVDServiceDatabaseImport;

class SVDDatabaseImportManagerTest : public SVDWriterFixture {
protected:
    void SetUp() override {
        SVDWriterFixture::SetUp();
        platform::Clock::setScaleForTesting(0.01);
    }
    void TearDown() override {
        platform::Clock::setScaleForTesting(1.0);
        SVDWriterFixture::TearDown();
    }

    // A test import of `who`, its answer filed under `name` ("ok" or the error's code).
    void submit(const std::string& name, const std::shared_ptr<SVDClient>& who, bool suspendable) {
        medialib::SV3DatabaseImport request;
        request.isSuspendable = suspendable;
        auto import =
            SVDServiceDatabaseImport::initWithDatabaseImport(request, libraryA, writer.get(), who);
        manager->performImport(
            import, songvaultd::SVDTestImportOperation::kSource, nullptr,
            [this, name](bool ok, const platform::tube::MaybeError& error, const platform::Value&) {
                std::lock_guard<std::mutex> lock(mutex);
                answers[name] = ok ? "ok" : error ? std::to_string(error->code()) : "no error";
                changed.notify_all();
            });
    }
    std::map<std::string, std::string> waitForAnswers(size_t count) {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [&] { return answers.size() >= count; });
        return answers;
    }

    std::shared_ptr<SVDDatabaseImportManager> manager = SVDDatabaseImportManager::create();
    std::mutex mutex;
    std::condition_variable changed;
    std::map<std::string, std::string> answers;
};

TEST_F(SVDDatabaseImportManagerTest, AnEmptyQueueAnswersMinusOneAndIsNotSuspended) {
    std::optional<platform::Error> error = platform::Error("stale", 1);
    EXPECT_EQ(manager->currentOperationProgressWithError(&error), -1.0f);
    EXPECT_FALSE(error);
    manager->suspendImportOperations();
    EXPECT_FALSE(manager->isQueueSuspended());
    EXPECT_EQ(manager->operationsCount(), 0u);
}

TEST_F(SVDDatabaseImportManagerTest, CancellingAClientAnswersItsQueuedImportsAndDropsItsSuspended) {
    auto leaving = client();
    auto staying = client();
    submit("suspended", leaving, true);
    manager->suspendImportOperations();
    ASSERT_EQ(manager->suspendedOperationsCount(), 1u);
    ASSERT_TRUE(manager->isQueueSuspended());
    submit("waiting", leaving, false);
    submit("other", staying, false);

    manager->cancelImportOperationsOriginatingFromClient(leaving);
    EXPECT_EQ(manager->suspendedOperationsCount(), 0u);
    manager->resumeSuspendedImportOperations();
    const auto heard = waitForAnswers(2);
    EXPECT_EQ(heard, (std::map<std::string, std::string>{{"waiting", "400"}, {"other", "ok"}}));
    EXPECT_FALSE(manager->lastImportError());
    EXPECT_TRUE(writerIsFree(*libraryA));
}

TEST_F(SVDDatabaseImportManagerTest, ASuspendedImportIsListedWithItsLongDescription) {
    submit("suspended", client(), true);
    manager->suspendImportOperations();
    songvaultd::SVDMutableDiagnostic diagnostic(std::string("test"));
    manager->collectDiagnostic(diagnostic);
    ASSERT_EQ(diagnostic.suspendedImportOperations().size(), 1u);
    EXPECT_TRUE(diagnostic.activeImportOperations().empty());
    const std::string text = diagnostic.suspendedImportOperations()[0].longDescription();
    EXPECT_EQ(text.rfind("<SVDTestImportOperation ", 0), 0u) << text;
    for (const char* line :
         {":\n\twriter:             0x", "\n\tlibrary:            ", "\n\timport data size:   0\n",
          "\n\tsuccess:            NO\n\terror:              (null)\n\n",
          "\n\tcancelled:          YES\n\tsuspended:          YES\n"})
        EXPECT_NE(text.find(line), std::string::npos) << line << " in " << text;
}

} // namespace
} // namespace svdtest
