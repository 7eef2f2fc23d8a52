// The process-wide skin-change broadcast: the skin chooser broadcasts a
// SkinChangedParam, every registered receiver (the main window) gets a copy.
#pragma once

#include <map>

#include "dui/UIString.h"
#include "platform/win32.h"

struct SkinChangedParam {
  bool bColor = false;         // true: background colour; false: background image
  DWORD bkcolor = 0;           // 0xAARRGGBB
  DuiLib::CDuiString bgimage;  // image path
};

// Declared ahead because observers and receivers name each other in their signatures.
template <typename ReturnT, typename ParamT>
class ReceiverImplBase;

template <typename ReturnT, typename ParamT>
class ObserverImplBase {
 public:
  virtual void AddReceiver(ReceiverImplBase<ReturnT, ParamT>* receiver) = 0;
  virtual void RemoveReceiver(ReceiverImplBase<ReturnT, ParamT>* receiver) = 0;
  virtual ReturnT Broadcast(ParamT param) = 0;
  virtual ReturnT Notify(ParamT param) = 0;
  virtual ~ObserverImplBase() = default;
};

template <typename ReturnT, typename ParamT>
class ReceiverImplBase {
 public:
  virtual int AddObserver(ObserverImplBase<ReturnT, ParamT>* observer) = 0;
  virtual void RemoveObserver() = 0;
  virtual ReturnT Receive(ParamT param) = 0;
  virtual ReturnT Respond(ParamT param, ObserverImplBase<ReturnT, ParamT>* observer) = 0;
  virtual ~ReceiverImplBase() = default;
};

// Holds plain pointers to its receivers and never deletes them. The map is keyed by a running
// number, so calls go out in the order of registration.
template <typename ReturnT, typename ParamT>
class ObserverImpl : public ObserverImplBase<ReturnT, ParamT> {
 public:
  // Registers both ways: the receiver is stored here and then told of this observer. A receiver
  // added twice gets two keys and is called twice per broadcast.
  void AddReceiver(ReceiverImplBase<ReturnT, ParamT>* receiver) override {
    if (!receiver) return;
    receivers_[count_] = receiver;
    receiver->AddObserver(this);
    ++count_;
  }
  // Drops the first entry of this receiver only. count_ is not lowered, so keys are not reused:
  // after adding 0, 1 and 2 and removing 1, the next receiver gets 3.
  void RemoveReceiver(ReceiverImplBase<ReturnT, ParamT>* receiver) override {
    if (!receiver) return;
    for (auto it = receivers_.begin(); it != receivers_.end(); ++it) {
      if (it->second == receiver) {
        receivers_.erase(it);
        return;
      }
    }
  }
  // Receive takes its parameter by value, so each receiver works on its own copy. Their results
  // are dropped and a default value is returned, 0 for int. A receiver must not remove itself from
  // inside Receive, because the loop still stands on its entry.
  ReturnT Broadcast(ParamT param) override {
    for (auto& [key, receiver] : receivers_) receiver->Receive(param);
    return ReturnT();
  }
  // Unlike Broadcast, this hands over the observer too, so a receiver can answer it.
  ReturnT Notify(ParamT param) override {
    for (auto& [key, receiver] : receivers_) receiver->Respond(param, this);
    return ReturnT();
  }

 private:
  std::map<int, ReceiverImplBase<ReturnT, ParamT>*> receivers_;
  int count_ = 0;
};

template <typename ReturnT, typename ParamT>
class ReceiverImpl : public ReceiverImplBase<ReturnT, ParamT> {
 public:
  // Returns the number of observers added so far: the first is stored under key 0 and returns 1.
  int AddObserver(ObserverImplBase<ReturnT, ParamT>* observer) override {
    observers_[count_] = observer;
    return ++count_;
  }
  // Needed before a receiver is destroyed while its observers live on: they hold its bare address,
  // and the destructor does not unregister it.
  void RemoveObserver() override {
    for (auto& [key, observer] : observers_) observer->RemoveReceiver(this);
  }
  ReturnT Receive(ParamT) override { return ReturnT(); }
  ReturnT Respond(ParamT, ObserverImplBase<ReturnT, ParamT>*) override { return ReturnT(); }

 private:
  std::map<int, ObserverImplBase<ReturnT, ParamT>*> observers_;
  int count_ = 0;
};

using SkinChangeObserver = ObserverImpl<int, SkinChangedParam>;
using SkinChangeReceiver = ReceiverImpl<int, SkinChangedParam>;

// The single broadcaster, created on first use and never destroyed.
SkinChangeObserver* GetSkinChangeObserver();
SkinChangeObserver* CreateSkinChangeObserver(void* memory);
void AddSkinReceiver(SkinChangeObserver* observer, ReceiverImplBase<int, SkinChangedParam>* receiver);
void BroadcastSkinChange(SkinChangeObserver* observer, SkinChangedParam param);
