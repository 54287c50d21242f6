// SPDX-License-Identifier: MIT
#include "platform/Locale.h"

#include <mutex>

#include "platform/LocaleSystem.h"

namespace fendrake {

namespace {

std::mutex& LocaleMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::shared_ptr<const Locale>& LocaleSlot()
{
    static std::shared_ptr<const Locale> slot;
    return slot;
}

}  // namespace

std::shared_ptr<const Locale> CurrentLocale()
{
    std::lock_guard lock(LocaleMutex());
    std::shared_ptr<const Locale>& slot = LocaleSlot();
    // Built on first use rather than at load time so that QLocale sees the program's
    // environment as main() left it.
    if (!slot)
        slot = std::make_shared<LocaleSystem>();
    return slot;
}

void SetCurrentLocale(std::shared_ptr<const Locale> locale)
{
    std::lock_guard lock(LocaleMutex());
    LocaleSlot() = std::move(locale);
}

}  // namespace fendrake
