// The paint manager of one window: the control tree, input turned into control
// events and notifications, focus, capture, control timers, fonts, images,
// styles, DPI and painting of invalidated parts into a cairo context.
//
// A window host (the GTK window, or a test) creates an HWND with platform/msg,
// calls Init with it and an IPaintHostUI, feeds window messages to
// MessageHandler and paints with Paint() when asked to.
#pragma once

#include <map>
#include <memory>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "dui/UIControl.h"
#include "dui/UIDPI.h"
#include "dui/UIRender.h"

namespace DuiLib {

namespace pixels {
class Drawing;
}

// What the paint manager needs of the window that shows it. Every call has
// a default so a headless host (tests, off-screen rendering) overrides nothing.
class IPaintHostUI {
 public:
  virtual ~IPaintHostUI() = default;
  // Part of the window (client coordinates) to repaint soon.
  virtual void InvalidateRect(const RECT& rc) {}
  virtual void SetCapture() {}
  virtual void ReleaseCapture() {}
  // IDC_* cursor id.
  virtual void SetCursor(int cursor) {}
  // Text input: active while an edit has the focus; caret in client coordinates.
  virtual void SetTextInput(bool active, const RECT& caret) {}
  // Tooltip for the control under the mouse; an empty text hides it.
  virtual void ShowToolTip(const CDuiString& text, const CDuiString& title, const RECT& rcControl) {}
  // The client area should take this size (DPI change).
  virtual void ResizeClient(int cx, int cy) {}
  // The smallest size the client area may take: the skin's "mininfo" at the
  // current DPI (0, 0: no limit).
  virtual void SetMinClientSize(int cx, int cy) {}
};

class CPaintManagerUI {
 public:
  CPaintManagerUI();
  ~CPaintManagerUI();
  CPaintManagerUI(const CPaintManagerUI&) = delete;
  CPaintManagerUI& operator=(const CPaintManagerUI&) = delete;

  void Init(HWND hWnd, LPCTSTR pstrName = nullptr, IPaintHostUI* pHost = nullptr);
  void SetHost(IPaintHostUI* pHost) { m_pHost = pHost; }
  IPaintHostUI* GetHost() const { return m_pHost; }
  bool IsUpdateNeeded() const;
  void NeedUpdate();
  void Invalidate();
  void Invalidate(RECT& rcItem);

  LPCTSTR GetName() const;
  HWND GetPaintWindow() const;
  POINT GetMousePos() const;
  SIZE GetClientSize() const;
  // Sets the client size without a WM_SIZE (hosts call it before the first paint).
  void SetClientSize(int cx, int cy);
  SIZE GetInitSize();
  void SetInitSize(int cx, int cy);
  RECT& GetSizeBox();
  void SetSizeBox(RECT& rcSizeBox);
  RECT& GetCaptionRect();
  void SetCaptionRect(RECT& rcCaption);
  SIZE GetRoundCorner() const;
  void SetRoundCorner(int cx, int cy);
  SIZE GetMinInfo() const;
  void SetMinInfo(int cx, int cy);
  SIZE GetMaxInfo() const;
  void SetMaxInfo(int cx, int cy);
  BYTE GetOpacity() const;
  void SetOpacity(BYTE nOpacity);
  bool IsLayered();
  void SetLayered(bool bLayered);

  static HINSTANCE GetInstance();
  static CDuiString GetInstancePath();  // the program folder with a trailing "\\"
  static const CDuiString& GetResourcePath();
  static void SetInstance(HINSTANCE hInst);
  static void SetResourcePath(LPCTSTR pStrPath);
  static void SetResourceType(int nType);
  static int GetResourceType();
  // The resource path turned into a file path for a skin-relative name.
  static CDuiString GetResourceFile(LPCTSTR pstrName);

  // DPI
  CDPI* GetDPIObj();
  void ResetDPIAssets();
  void SetDPI(int iDPI);
  static void SetAllDPI(int iDPI);

  // Fonts (sizes in pixels at 96 DPI)
  DWORD GetDefaultDisabledColor() const;
  void SetDefaultDisabledColor(DWORD dwColor);
  DWORD GetDefaultFontColor() const;
  void SetDefaultFontColor(DWORD dwColor);
  DWORD GetDefaultLinkFontColor() const;
  void SetDefaultLinkFontColor(DWORD dwColor);
  DWORD GetDefaultSelectedBkColor() const;
  void SetDefaultSelectedBkColor(DWORD dwColor);
  TFontInfo* GetDefaultFontInfo();
  void SetDefaultFont(LPCTSTR pStrFontName, int nSize, bool bBold, bool bUnderline, bool bItalic, bool bShared = false);
  DWORD GetCustomFontCount(bool bShared = false) const;
  HFONT AddFont(int id, LPCTSTR pStrFontName, int nSize, bool bBold, bool bUnderline, bool bItalic,
                bool bShared = false);
  HFONT GetFont(int id);
  HFONT GetFont(LPCTSTR pStrFontName, int nSize, bool bBold, bool bUnderline, bool bItalic);
  int GetFontIndex(HFONT hFont, bool bShared = false);
  void RemoveFont(int id, bool bShared = false);
  void RemoveAllFonts(bool bShared = false);
  TFontInfo* GetFontInfo(int id);
  TFontInfo* GetFontInfo(HFONT hFont);

  // Images and image descriptions (cached per window)
  const TImageInfo* GetImage(LPCTSTR bitmap);
  const TImageInfo* GetImageEx(LPCTSTR bitmap, LPCTSTR type = nullptr, DWORD mask = 0, bool bUseHSL = false,
                               HINSTANCE instance = nullptr);
  void RemoveImage(LPCTSTR bitmap, bool bShared = false);
  void RemoveAllImages(bool bShared = false);
  const TDrawInfo* GetDrawInfo(LPCTSTR pStrImage, LPCTSTR pStrModify);
  void RemoveAllDrawInfos();

  // Default attributes per class and named styles
  void AddDefaultAttributeList(LPCTSTR pStrControlName, LPCTSTR pStrControlAttrList, bool bShared = false);
  LPCTSTR GetDefaultAttributeList(LPCTSTR pStrControlName) const;
  void RemoveAllDefaultAttributeList(bool bShared = false);
  void AddStyle(LPCTSTR pName, LPCTSTR pStyle, bool bShared = false);
  LPCTSTR GetStyle(LPCTSTR pName) const;
  void RemoveAllStyle(bool bShared = false);

  // The tree
  bool AttachDialog(CControlUI* pControl);
  bool InitControls(CControlUI* pControl, CControlUI* pParent = nullptr);
  // Forgets a control that leaves the tree (names, timers, focus, capture).
  void ReapObjects(CControlUI* pControl);
  void RenameControl(CControlUI* pControl, const CDuiString& oldName);

  bool AddOptionGroup(LPCTSTR pStrGroupName, CControlUI* pControl);
  CStdPtrArray* GetOptionGroup(LPCTSTR pStrGroupName);
  void RemoveOptionGroup(LPCTSTR pStrGroupName, CControlUI* pControl);
  void RemoveAllOptionGroups();

  CControlUI* GetFocus() const;
  void SetFocus(CControlUI* pControl);
  void SetFocusNeeded(CControlUI* pControl);
  bool SetNextTabControl(bool bForward = true);

  // Control timers: a timer event to the control every uElapse ms until
  // killed; setting an armed timer again restarts it.
  bool SetTimer(CControlUI* pControl, UINT nTimerID, UINT uElapse);
  bool KillTimer(CControlUI* pControl, UINT nTimerID);
  void KillTimer(CControlUI* pControl);
  void RemoveAllTimers();

  void SetCapture();
  void ReleaseCapture();
  bool IsCaptured();

  bool AddNotifier(INotifyUI* pControl);
  bool RemoveNotifier(INotifyUI* pControl);
  void SendNotify(TNotifyUI& Msg, bool bAsync = false);
  void SendNotify(CControlUI* pControl, LPCTSTR pstrMessage, WPARAM wParam = 0, LPARAM lParam = 0, bool bAsync = false);

  bool AddPreMessageFilter(IMessageFilterUI* pFilter);
  bool RemovePreMessageFilter(IMessageFilterUI* pFilter);
  bool AddMessageFilter(IMessageFilterUI* pFilter);
  bool RemoveMessageFilter(IMessageFilterUI* pFilter);

  bool AddPostPaint(CControlUI* pControl);
  bool RemovePostPaint(CControlUI* pControl);
  // A control that gets every mouse event while set (an open drop list).
  void SetPopupControl(CControlUI* pControl);
  // The tooltip shown follows its control: hidden when the control moves,
  // hides or goes, and given the control's text when that changes.
  void RefreshToolTip();
  CControlUI* GetPopupControl() const { return m_pPopup; }

  void AddDelayedCleanup(CControlUI* pControl);

  CControlUI* GetRoot() const;
  CControlUI* FindControl(POINT pt) const;
  CControlUI* FindControl(LPCTSTR pstrName) const;
  CControlUI* FindSubControlByPoint(CControlUI* pParent, POINT pt) const;
  CControlUI* FindSubControlByName(CControlUI* pParent, LPCTSTR pstrName) const;
  CControlUI* FindSubControlByClass(CControlUI* pParent, LPCTSTR pstrClass, int iIndex = 0);
  CStdPtrArray* FindSubControlsByClass(CControlUI* pParent, LPCTSTR pstrClass);

  static void MessageLoop();
  static bool TranslateMessage(const LPMSG pMsg);
  static void Term();

  // Turns a window message into control events; true when it was consumed.
  // Key messages first pass the pre-message filters (once: a host that calls
  // PreMessageHandler itself is not filtered twice).
  bool MessageHandler(UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lRes);
  bool PreMessageHandler(UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lRes);
  void UsedVirtualWnd(bool bUsed);

  // Lays out when needed and paints rcPaint of the window into hDC (client
  // coordinates); that part counts as repainted.
  void Paint(HDC hDC, const RECT& rcPaint);
  // The part invalidated since the last paint (empty when none): the
  // rectangle around every invalidated rectangle.
  RECT GetInvalidRect() const { return m_rcInvalid; }
  // Paints only the invalidated rectangles (a few keys tinted anew repaint
  // those keys, not what lies between them); returns the rectangle around
  // them.
  RECT PaintInvalid(HDC hDC);
  // Only the overlay of pControl changed (CControlUI::InvalidateOverlay).
  void InvalidateOverlay(CControlUI* pControl);

  static CPaintManagerUI* GetPaintManager(LPCTSTR pstrName);
  static CStdPtrArray* GetPaintManagers();

 private:
  struct TimerInfo {
    CControlUI* pSender;
    UINT nLocalID;
    UINT_PTR uWinTimer;
    bool bKilled;
  };
  struct FontEntry {
    TFontInfo info;
    bool bShared;
  };

  static CControlUI* FindControlFromPoint(CControlUI* pThis, LPVOID pData);
  static CControlUI* FindControlFromName(CControlUI* pThis, LPVOID pData);
  static CControlUI* FindControlsFromClass(CControlUI* pThis, LPVOID pData);
  static CControlUI* FindControlFromUpdate(CControlUI* pThis, LPVOID pData);
  static CControlUI* RegisterName(CControlUI* pThis, LPVOID pData);

  void LayoutIfNeeded();
  // Overlay repaints (UIManagerOverlay.cpp).
  bool IsOverlayUncovered(CControlUI* pControl) const;
  bool HasOverlayBase(HDC hDC, CControlUI* pControl);
  void AddOverlayBase(CControlUI* pControl, const RECT& rc);
  void EraseOverlayBase(CControlUI* pControl);
  void DropOverlayBases(const RECT& rc, const CControlUI* pKeep);
  void DropOverlayBase(CControlUI* pControl);
  // region: the cairo_region_t still to be painted by the tree.
  void PaintOverlays(HDC hDC, const RECT& rcPaint, void* region);
  void DispatchMouse(int type, WPARAM wParam, LPARAM lParam, bool& handled);
  void SendTimerEvent(UINT_PTR uWinTimer);
  TFontInfo MakeFont(LPCTSTR name, int size, bool bold, bool underline, bool italic);
  void RebuildFonts();
  void FreeFonts(bool bShared);
  void ShowToolTipFor(CControlUI* pControl);
  void HideToolTip();

  HWND m_hWndPaint = nullptr;
  IPaintHostUI* m_pHost = nullptr;
  CDuiString m_sName;
  SIZE m_szClient{0, 0};
  SIZE m_szInitWindowSize{0, 0};
  SIZE m_szMinWindow{0, 0};
  SIZE m_szMaxWindow{0, 0};
  SIZE m_szRoundCorner{0, 0};
  RECT m_rcSizeBox{0, 0, 0, 0};
  RECT m_rcCaption{0, 0, 0, 0};
  BYTE m_nOpacity = 0xFF;
  bool m_bLayered = false;
  bool m_bUpdateNeeded = false;
  bool m_bFirstLayout = true;
  bool m_bFocusNeeded = false;
  bool m_bMouseCapture = false;
  bool m_bUsedVirtualWnd = false;
  bool m_bInPaint = false;
  bool m_bClosing = false;
  RECT m_rcInvalid{0, 0, 0, 0};
  std::vector<RECT> m_aInvalidRects;           // none inside another; one union when too many
  std::vector<CControlUI*> m_aOverlayInvalid;  // whose overlay alone waits to be repainted
  std::unordered_set<CControlUI*> m_sOverlayInvalid;
  // Where m_pOverlayUnder holds the window under each control's overlay, and
  // the controls whose rectangle there meets each cell of a grid over the
  // window: an invalidated rectangle finds what it spoils without a walk
  // over every kept picture.
  std::unordered_map<CControlUI*, RECT> m_mOverlayBases;
  // What the overlays of tinted controls drew last over their bases.
  std::unordered_map<CControlUI*, std::unique_ptr<pixels::Drawing>> m_mOverlayDrawings;
  std::vector<std::vector<std::pair<CControlUI*, RECT>>> m_aOverlayCells;  // with each base's rectangle
  int m_nOverlayColumns = 0;
  HBITMAP m_pOverlayUnder = nullptr;
  SIZE m_szOverlayUnder{0, 0};
  MSG m_lastPreMessage{};  // the message PreMessageHandler saw last
  POINT m_ptLastMousePos{-1, -1};

  CControlUI* m_pRoot = nullptr;
  CControlUI* m_pFocus = nullptr;
  CControlUI* m_pEventHover = nullptr;
  CControlUI* m_pEventClick = nullptr;
  CControlUI* m_pEventKey = nullptr;
  CControlUI* m_pPopup = nullptr;
  CControlUI* m_pLastToolTip = nullptr;
  RECT m_rcToolTip{0, 0, 0, 0};  // where its control was when the tooltip was shown
  CDuiString m_sToolTipText;

  CDPI m_DPI;
  std::vector<TimerInfo> m_aTimers;
  UINT_PTR m_uTimerID = 0x1000;
  std::vector<INotifyUI*> m_aNotifiers;
  std::vector<IMessageFilterUI*> m_aPreMessageFilters;
  std::vector<IMessageFilterUI*> m_aMessageFilters;
  std::vector<CControlUI*> m_aPostPaintControls;
  std::vector<CControlUI*> m_aDelayedCleanup;
  std::vector<TNotifyUI> m_aAsyncNotify;
  std::map<CDuiString, CControlUI*> m_mNameHash;  // lower-case name -> first control
  std::map<CDuiString, std::unique_ptr<CStdPtrArray>> m_mOptionGroup;
  CStdPtrArray m_aFoundControls;

  DWORD m_dwDefaultDisabledColor = 0xFFA7A6AA;
  DWORD m_dwDefaultFontColor = 0xFF000000;
  DWORD m_dwDefaultLinkFontColor = 0xFF0000FF;
  DWORD m_dwDefaultSelectedBkColor = 0xFFBAE4FF;
  TFontInfo m_DefaultFontInfo;
  std::map<int, FontEntry> m_mCustomFonts;
  // Looked up by views of the names, so a paint makes no string to find an
  // image it drew before (every key's light at the LED rate).
  struct TextLess {
    using is_transparent = void;
    static std::wstring_view View(const CDuiString& s) { return s.str(); }
    static std::wstring_view View(std::wstring_view s) { return s; }
    template <typename A, typename B>
    bool operator()(const A& a, const B& b) const {
      return View(a) < View(b);
    }
  };
  struct TextPairLess {
    using is_transparent = void;
    template <typename A, typename B>
    bool operator()(const A& a, const B& b) const {
      const TextLess less;
      if (less(a.first, b.first)) return true;
      if (less(b.first, a.first)) return false;
      return less(a.second, b.second);
    }
  };
  std::map<CDuiString, std::unique_ptr<TImageInfo, void (*)(TImageInfo*)>, TextLess> m_mImageHash;
  std::map<CDuiString, DWORD, TextLess> m_mImageMisses;  // when a missing image was last looked for
  static constexpr DWORD kImageRetryMs = 1000;
  std::map<std::pair<CDuiString, CDuiString>, std::unique_ptr<TDrawInfo>, TextPairLess> m_mDrawInfoHash;
  std::map<CDuiString, CDuiString> m_DefaultAttrHash;
  std::map<CDuiString, CDuiString> m_StyleHash;
};

}  // namespace DuiLib
