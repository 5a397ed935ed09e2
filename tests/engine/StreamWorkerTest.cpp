/*
 * Tests the shared stream worker: it runs while at least one ZInstrument exists and stops with the
 * last. A posted request runs serviceStreams on every registered client. Unregistering waits out a
 * pass in progress, so a removed client is never reached again. CountingClient fulfils a one-shot
 * promise from inside a pass, so a test can wait for a pass that started after a given point,
 * bounded by hangGuard.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>

#include "engine/StreamWorker.h"
#include "engine/ZInstrument.h"
#include "engine/ZQXThreadClient.h"

namespace
{
// Counts its service passes and reports any pass that runs after it was unregistered.
class CountingClient : public ZQXThreadClient
{
public:
    void serviceStreams() override
    {
        // Checked both before and after the body, so a pass that is still running when the flag is
        // set is also caught.
        if (removed)
            servicedAfterRemoval = true;
        ++passes;
        // Exchanging to null fulfils each promise once; a second set_value on it would throw.
        if (auto* p = nextPass.exchange (nullptr))
            p->set_value();
        if (removed)
            servicedAfterRemoval = true;
    }

    std::atomic<int> passes { 0 };
    std::atomic<bool> removed { false };
    std::atomic<bool> servicedAfterRemoval { false };
    // Points at a promise owned by the test, which must outlive the pass that sets it.
    std::atomic<std::promise<void>*> nextPass { nullptr };
};

// A guard against a hang, not a measurement.
constexpr auto hangGuard = std::chrono::seconds (20);
} // namespace

TEST (StreamWorker, RunsFromTheFirstEngineToTheLastAndStartsAgain)
{
    ASSERT_FALSE (isStreamWorkerRunning());
    for (int round = 0; round < 3; ++round)
    {
        auto first = std::make_unique<ZInstrument>();
        EXPECT_TRUE (isStreamWorkerRunning());
        auto second = std::make_unique<ZInstrument>();
        first.reset();
        EXPECT_TRUE (isStreamWorkerRunning()) << "one engine is still alive";
        second.reset();
        EXPECT_FALSE (isStreamWorkerRunning()) << "round " << round;
        // With no engine alive there is no worker, and a request is refused.
        EXPECT_FALSE (postStreamRequest());
    }
}

TEST (StreamWorker, ARequestServicesEveryRegisteredClient)
{
    ZInstrument engine; // keeps the worker running
    CountingClient a, b;
    registerThreadClient (&a);
    registerThreadClient (&b);

    std::promise<void> aServiced, bServiced;
    a.nextPass = &aServiced;
    b.nextPass = &bServiced;
    ASSERT_TRUE (postStreamRequest());
    EXPECT_EQ (aServiced.get_future().wait_for (hangGuard), std::future_status::ready);
    EXPECT_EQ (bServiced.get_future().wait_for (hangGuard), std::future_status::ready);

    unregisterThreadClient (&a);
    unregisterThreadClient (&b);
}

TEST (StreamWorker, AnUnregisteredClientIsNeverServicedAgain)
{
    ZInstrument engine;
    for (int round = 0; round < 20; ++round)
    {
        CountingClient client;
        registerThreadClient (&client);
        for (int i = 0; i < 50; ++i)
            postStreamRequest();
        unregisterThreadClient (&client); // waits for a pass in progress
        // Set only after unregistering returns, so any pass that sees it began after removal.
        client.removed = true;

        // Later passes must not reach it.
        std::promise<void> engineOnlyPass;
        // The witness's promise proves at least one later pass ran, and that pass would have
        // reached the client if it were still registered.
        CountingClient witness;
        registerThreadClient (&witness);
        witness.nextPass = &engineOnlyPass;
        postStreamRequest();
        EXPECT_EQ (engineOnlyPass.get_future().wait_for (hangGuard), std::future_status::ready);
        unregisterThreadClient (&witness);

        EXPECT_FALSE (client.servicedAfterRemoval.load()) << "round " << round;
    }
}
