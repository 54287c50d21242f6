// SPDX-License-Identifier: MIT
#pragma once

#include "engine/run/SearchEngine.h"

namespace fendrake {

class MessageSink;

// The end-of-search work of the desktop program's engines: the automatic report and the
// after-search action of the run's options, logged to the window through sink.
SearchEngine::AfterSearchWork MakeDesktopAfterSearchWork(MessageSink* sink);

}  // namespace fendrake
