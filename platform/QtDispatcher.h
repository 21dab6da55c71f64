#pragma once
// The dispatcher of the running application: work goes through the Qt event loop of the
// application object's thread.
#include "MainThread.h"

namespace velm {

class QtDispatcher : public Dispatcher {
public:
    void post(std::function<void()> fn) override;
    void postAndWait(std::function<void()> fn) override;
};

} // namespace velm
