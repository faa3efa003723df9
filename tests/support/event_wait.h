#pragma once

#include <functional>

// Runs the event loop until `done` holds or `timeoutMs` have passed; true when it holds. Unlike
// QTest::qWaitFor, which sleeps 10 ms between turns of the loop, it only sleeps until the next
// event, so an exchange of many datagrams with a simulated module goes at the loop's own pace.
bool waitUntil(const std::function<bool()>& done, int timeoutMs = 5000);
