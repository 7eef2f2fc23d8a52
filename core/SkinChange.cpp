/*
 * Creates the process's one skin broadcaster on first request and passes registrations and
 * broadcasts on to it, doing nothing when the observer is null.
 */
#include "core/SkinChange.h"

#include <new>

SkinChangeObserver* CreateSkinChangeObserver(void* memory) { return new (memory) SkinChangeObserver(); }

SkinChangeObserver* GetSkinChangeObserver() {
  // A failed allocation leaves this null, so the next call tries again.
  static SkinChangeObserver* observer = nullptr;
  if (!observer) {
    void* memory = ::operator new(sizeof(SkinChangeObserver), std::nothrow);
    if (memory) observer = CreateSkinChangeObserver(memory);
  }
  return observer;
}

void AddSkinReceiver(SkinChangeObserver* observer, ReceiverImplBase<int, SkinChangedParam>* receiver) {
  if (observer) observer->AddReceiver(receiver);
}

void BroadcastSkinChange(SkinChangeObserver* observer, SkinChangedParam param) {
  if (observer) observer->Broadcast(param);
}
