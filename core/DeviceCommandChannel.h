// The command pipe to one device: 64-byte command reports, each answered by
// one reply, over the device's own interface or its 2.4 GHz receiver. It
// picks transport, time-outs and chunk size by connection type, splits large
// transfers into chunks, serialises exchanges with its locks, dumps every
// exchange to the debugger output and maps reply status to result codes
// (see core/CommandReport.h).
#pragma once

#include <atomic>
#include <cstdint>

#include "core/CommandReport.h"
#include "core/HidDevice.h"
#include "platform/sync/sync.h"
#include "platform/win32.h"

class CDeviceCommandChannel {
 public:
  CDeviceCommandChannel();
  ~CDeviceCommandChannel();
  CDeviceCommandChannel(const CDeviceCommandChannel&) = delete;
  CDeviceCommandChannel& operator=(const CDeviceCommandChannel&) = delete;

  // Owners set the open flag once a transport is open and clear it when the
  // device is lost; every exchange is refused while it is clear.
  bool IsOpen() const { return open.load(); }
  void SetOpen(bool value) { open.store(value ? TRUE : FALSE); }
  bool IsWireless() const { return wireless != FALSE; }
  bool IsLightSync() const { return lightSync.load() != FALSE; }
  void SetLightSync(bool value) { lightSync.store(value ? TRUE : FALSE); }
  bool IsBusy() const { return busy.load() != 0; }

  // 2: through the receiver (24-byte chunks); anything else: wired (56).
  void SetConnectionType(int type);
  // Bytes of a whole key table transfer; false (nothing changed) above 512.
  bool SetDataSize(WORD size);
  WORD GetDataSize() const { return dataSize; }
  BYTE GetChunkSize() const { return chunkSize; }

  // One exchange: the request padded or cut to 64 bytes, then up to two
  // reads for the reply that echoes its command.
  int Transact(const BYTE* request, int requestLength, BYTE* reply, int replyLength, DWORD* transferred);
  // The same without the debugger dumps and with the live-frame time-outs.
  int TransactQuiet(const BYTE* request, int requestLength, BYTE* reply, int replyLength, DWORD* transferred);

  int BeginSession();
  int EndSession();
  int StartLightOutput();
  int ReadDeviceInfo(DeviceInfoBlock* out);
  int ReadKeyTable(BYTE* destination);
  int ReadKeyLedTable(BYTE* destination);
  int WriteKeyTable(const BYTE* data, int bank);
  int WriteAltKeyTable(const BYTE* data, int bank);
  int ReadProfileBlock(BYTE* destination, int n, int startAddress);
  int WriteProfileBlock(const BYTE* data, int n, int startAddress);
  int ReadPagedBlock(BYTE* destination, int n, int page, int pageSize);
  int WritePagedBlock(const BYTE* data, int n, int page, int pageSize);
  int WriteMacroData(const BYTE* data, int n);
  int WriteShootData(const BYTE* data, int n);
  int WriteLightFrame(const BYTE* data, int n);
  // n bytes (at most 56) at the address, copied from the reply on success.
  int ReadStatus(BYTE* destination, int n, int address);
  bool CheckLink();

  // State, in the order the protocol describes it. Owners reach the
  // transports and locks directly (the notification channel opens its
  // transports under the I/O and receiver locks).
  WORD dataSize;
  std::atomic<BYTE> busy;
  std::atomic<BOOL> open;
  std::atomic<BOOL> lightSync;
  CHidDevice wiredTransport;
  CHidDevice receiverTransport;
  CRITICAL_SECTION ioLock;
  CRITICAL_SECTION receiverLock;
  CRITICAL_SECTION commandLock;
  CRITICAL_SECTION lightDataLock;
  BOOL wireless;
  BYTE chunkSize;

 private:
  enum class Lock { Command, LightData, None };
  int Exchange(const BYTE* request, int requestLength, BYTE* reply, int replyLength, DWORD* transferred, bool quiet);
  // One command moved in chunks: reads fill destination, writes send source.
  int Transfer(BYTE command, BYTE* destination, const BYTE* source, int total, int address, int chunk, Lock lock);
  int SimpleCommand(BYTE command);
  CRITICAL_SECTION* LockFor(Lock lock);
};
