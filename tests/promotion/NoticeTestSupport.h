/*
 * Gives each notice test a fake clock started at 600'000'000 and a scheduler driven by it, both
 * installed as current, along with a phone profile, cleared settings and a shown phone AppWindow.
 * Log lines are appended to log until TearDown puts the previous sink back. TearDown also deletes
 * any prompt still visible, so an alert left open by a failed expectation cannot reach the next
 * test. Clock and scheduler stay installed until the next SetUp replaces them.
 */
#pragma once
// Set-up shared by the promotion components' tests: fake clock and scheduler, a fresh settings
// file, a phone window for alerts, the log captured, and the desktop's URL opening observed.
#include "AppWindow.h"
#include "Clock.h"
#include "DeviceProfile.h"
#include "Log.h"
#include "PromptView.h"
#include "Settings.h"
#include "StringTable.h"
#include "OpenedUrls.h"
#include "TestEnvironment.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <memory>

namespace velm::test {

class NoticeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        clock = std::make_shared<FakeClock>(600'000'000.0);
        scheduler = std::make_shared<FakeScheduler>(clock);
        Clock::setCurrent(clock);
        Scheduler::setCurrent(scheduler);
        DeviceProfile::setCurrent(DeviceProfile::phone());
        Settings::clear();
        previousSink = Log::setSink([this](const QString &line) { log.push_back(line); });
        window = std::make_unique<ui::AppWindow>(DeviceProfile::phone());
        window->makeKeyAndVisible();
    }
    void TearDown() override
    {
        for (ui::PromptView *p : ui::PromptView::visiblePrompts())
            delete p;
        Log::setSink(previousSink);
        Settings::clear();
    }
    bool logged(const QString &part) const
    {
        // Matches by substring, so a test can look for a fragment of a longer line.
        return std::any_of(log.begin(), log.end(), [&](const QString &l) { return l.contains(part); });
    }
    ui::PromptView *onlyPrompt() const
    {
        const auto prompts = ui::PromptView::visiblePrompts();
        // Null both when no prompt is up and when several are, so an ASSERT_NE against nullptr
        // also catches a duplicated alert.
        return prompts.size() == 1 ? prompts.first() : nullptr;
    }

    std::shared_ptr<FakeClock> clock;
    std::shared_ptr<FakeScheduler> scheduler;
    std::unique_ptr<ui::AppWindow> window;
    Log::Sink previousSink;
    std::vector<QString> log;
    // Tests read opened.urls for the addresses the code under test asked to open.
    OpenedUrls opened;
};

} // namespace velm::test
