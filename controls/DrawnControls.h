// Controls that draw themselves: the progress ring, the native-window host,
// the level bars, the pulsing button and the chart.
#pragma once

#include <vector>

#include "dui/UIControl.h"
#include "dui/UILabel.h"
#include "dui/UIProgress.h"

namespace DuiLib {

// Declares controls that plug into the DuiLib paint, position, event and attribute calls by
// overriding them. Most keep their own state in private fields which the skin's attributes or a
// timer change and the next paint reads; the ring relies on the range and value of its base class.
// The window host keeps a native window in step with its own rectangle and visibility.
class CCircleProgressUI : public CProgressUI {
 public:
  LPCTSTR GetClass() const override;
  void PaintBkColor(HDC hDC) override;
  void PaintForeColor(HDC hDC) override;
  void PaintForeImage(HDC hDC) override;
};

class CWndUI : public CControlUI {
 public:
  LPCTSTR GetClass() const override;
  void SetPos(RECT rc, bool bNeedInvalidate = true) override;
  void SetVisible(bool bVisible = true) override;
  void SetInternVisible(bool bVisible = true) override;

  // May be called before or after layout, since each later move or visibility change updates the
  // window again.
  void Attach(HWND hWnd);
  HWND GetHostedWindow() const { return m_hWnd; }

 private:
  void UpdateHostedWindow();

  // Not owned: the class never destroys it.
  HWND m_hWnd = nullptr;
};

class CAudioRecordUI : public CLabelUI {
 public:
  CAudioRecordUI();
  LPCTSTR GetClass() const override;
  void PaintBkColor(HDC hDC) override;
  void PaintForeImage(HDC hDC) override;

 private:
  // One level per bar, indexed from the left edge.
  std::vector<int> m_samples;
};

class CRedioMacroButtonUI : public CButtonUI {
 public:
  // Timer events with another id go only to the base class.
  static constexpr UINT kPulseTimerId = 100;

  LPCTSTR GetClass() const override;
  void DoInit() override;
  void DoEvent(TEventUI& event) override;
  void SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) override;
  void PaintStatusImage(HDC hDC) override;

  LPCTSTR GetRedioImage() const { return m_sRedioImage; }
  int GetFade() const { return m_nFade; }

  void OnPulseTimer();

 private:
  // Written into the normal image's description on each tick; advanced together with m_nDirection
  // as one state.
  int m_nFade = 255;
  int m_nDirection = 0;
  CDuiString m_sRedioImage;
  int m_nPulseRunning = 0;
};

class CChartViewUI : public CControlUI {
 public:
  void SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) override;
  bool DoPaint(HDC hDC, const RECT& rcPaint, CControlUI* pStopControl) override;
  virtual void DoPaintPie(HDC hDC, const RECT& rcPaint);
  virtual void DoPaintHistogram(HDC hDC, const RECT& rcPaint);

  int GetView() const { return m_nView; }
  LPCTSTR GetShadowImage() const { return m_sShadowImage; }
  int GetShadowImageHeight() const { return m_nShadowImageHeight; }
  LPCTSTR GetPillarImage() const { return m_sPillarImage; }
  int GetPillarImageWidth() const { return m_nPillarImageWidth; }
  bool IsShowHtml() const { return m_bShowHtml; }
  bool IsShowText() const { return m_bShowText; }
  int GetFont() const { return m_nFont; }

 private:
  // 0 draws the pie, 1 the histogram; unknown view names leave it unchanged.
  int m_nView = 0;
  // Emptied when drawing it fails, so the getter may return less than the skin set.
  CDuiString m_sShadowImage;
  int m_nShadowImageHeight = 0;
  CDuiString m_sPillarImage;
  int m_nPillarImageWidth = 0;
  bool m_bShowHtml = false;
  // Keeps a band of 25 pixels free below the histogram's shadow.
  bool m_bShowText = true;
  int m_nFont = -1;
};

CControlUI* CreateCircleProgressUI();
CControlUI* CreateWndUI();
CControlUI* CreateAudioRecordUI();
CControlUI* CreateRedioMacroButtonUI();
CControlUI* CreateChartViewUI();

}  // namespace DuiLib
