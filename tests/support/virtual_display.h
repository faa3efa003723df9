#pragma once

#include <QString>

// Some behaviour depends on how a real X server takes the window's painting, which the
// offscreen platform the suite runs on does not show. A test row whose tag ends in "xvfb" is run
// again, as a child process of the same test program, on a virtual X display (Xvfb) of its own.
struct VirtualDisplayRun
{
    enum class Outcome {
        RunHere, // this process is the run on the virtual display, or the row is not for one
        Passed,
        Failed,
        Skipped, // Xvfb is not installed
    };
    Outcome outcome = Outcome::RunHere;
    QString output; // what the child printed, or why it could not run
};

// For the current test row: RunHere unless its tag ends in "xvfb" and this process is not on
// an X display yet, in which case the row has been run in a child on a fresh Xvfb.
VirtualDisplayRun runRowOnVirtualDisplay();

// Hands such a row over to the child and ends the test function with its verdict.
#define QUORVEL_RUN_ROW_ON_VIRTUAL_DISPLAY()                                                       \
    do {                                                                                           \
        const VirtualDisplayRun run_ = runRowOnVirtualDisplay();                                   \
        if (run_.outcome == VirtualDisplayRun::Outcome::Skipped)                                   \
            QSKIP(qPrintable(run_.output));                                                        \
        if (run_.outcome != VirtualDisplayRun::Outcome::RunHere) {                                 \
            QVERIFY2(run_.outcome == VirtualDisplayRun::Outcome::Passed, qPrintable(run_.output)); \
            return;                                                                                \
        }                                                                                          \
    } while (false)
