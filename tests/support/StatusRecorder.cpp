/*
 * Registers itself as the global status view while it lives and collects each status message as a
 * line.
 */
#include "tests/support/StatusRecorder.h"

namespace testsupport {

StatusRecorder::StatusRecorder() { Globals::setStatusView(this); }

StatusRecorder::StatusRecorder(bool verbose) : m_oldVerbose(Globals::m_Verbose)
{
    Globals::m_Verbose = verbose;
    Globals::setStatusView(this);
}

StatusRecorder::~StatusRecorder()
{
    Globals::setStatusView(nullptr);
    // Set only by the constructor that takes verbose; otherwise the flag stays as it is.
    if (m_oldVerbose)
        Globals::m_Verbose = *m_oldVerbose;
}

void StatusRecorder::UpdateTimeStamp() { Globals::updateTimeStamp(); }
void StatusRecorder::SetStatus() { lines << Globals::m_StatusMsg; }

}  // namespace testsupport
