// SPDX-License-Identifier: MIT
#include "platform/Locale.h"

#include <atomic>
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

// Bumped under the lock after each replacement.
std::atomic<quint64> replacements{0};

std::atomic<quint64> serials{0};

}  // namespace

Locale::Locale() : serial_(serials.fetch_add(1, std::memory_order_relaxed) + 1) {}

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
    replacements.fetch_add(1, std::memory_order_release);
}

const Locale& CurrentLocaleOfThread()
{
    thread_local std::shared_ptr<const Locale> held;
    thread_local quint64 heldAt = 0;
    // Read before the locale: a replacement in between is seen again on the next call.
    const quint64 now = replacements.load(std::memory_order_acquire);
    if (!held || now != heldAt) {
        held = CurrentLocale();
        heldAt = now;
    }
    return *held;
}

}  // namespace fendrake
