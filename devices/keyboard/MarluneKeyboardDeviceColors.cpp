// Custom light effect 20: every key its own colour, kept per custom slot in
// the profile and in the keyboard's per-key colour memory.
#include "devices/keyboard/KeyboardCustomColors.h"
#include "devices/keyboard/MarluneKeyboardDevice.h"

namespace {

constexpr int kCustomEffect = 20;
// A failed colour write holds the next command back this long.
constexpr DWORD kFailedWritePauseMs = 200;

}  // namespace

std::vector<CustomKeyColor> CMarluneKeyboardDevice::LedColorsAsCustom() const {
  const light::LedColors& leds = m_Engine.Leds();
  std::vector<CustomKeyColor> colors(static_cast<std::size_t>(leds.Count()));
  for (int k = 0; k < leds.Count(); ++k) {
    const std::uint32_t c = leds.Get(k);
    colors[static_cast<std::size_t>(k)] = {light::LedRed(c), light::LedGreen(c), light::LedBlue(c), light::LedLevel(c)};
  }
  return colors;
}

void CMarluneKeyboardDevice::SetLedsFromCustom(const std::vector<CustomKeyColor>& colors) {
  light::LedColors& leds = m_Engine.Leds();
  for (int k = 0; k < leds.Count() && static_cast<std::size_t>(k) < colors.size(); ++k) {
    const CustomKeyColor& c = colors[static_cast<std::size_t>(k)];
    leds.Set(k, light::PackLed(c.red, c.green, c.blue, c.alpha));
  }
  WakeLightPreview();
}

bool CMarluneKeyboardDevice::ColorSlotUsable() const {
  return kbd::ColorSlotFits(CustomSlot(), m_DeviceInfo.KeyCount());
}

void CMarluneKeyboardDevice::IssueColorWrite(kbd::TableImage block, bool scaled) {
  const int keys = m_DeviceInfo.KeyCount();
  const int slot = CustomSlot();
  // An LED no key of the page lights keeps what the keyboard holds there.
  if (const std::optional<CDeviceLink::Content> held = m_Link.Known(kCommandKeyColors + slot * kCommandSlotStride))
    kbd::KeepUnlitLeds(block, m_KeyMaps, *held);
  // Made again from the colours the page then holds, as they were made now.
  SectionWriter writer = [this, scaled](const CommandDone& then) {
    if (ColorSlotUsable()) {
      if (scaled) SendScaledKeyColors();
      else IssueColorWrite(kbd::ColorBlockOf(LedColorsAsCustom(), m_KeyMaps, false), false);
    }
    if (then) Finish(0, then);
  };
  // Nothing goes where the keyboard holds these colours already.
  if (m_CommandChannel.IsOpen() &&
      !m_Link.Wants(kCommandKeyColors + slot * kCommandSlotStride, {block.begin(), block.begin() + 3 * keys}))
    return;
  IssueCommand(
      kCommandKeyColors + slot * kCommandSlotStride, true,
      [block, keys, slot](CDeviceCommandChannel& ch) {
        const int result = ch.WritePagedBlock(block.data(), 3 * keys, slot, kbd::kColorSlotBytes);
        if (result != zelproto::kResultOk) ::Sleep(kFailedWritePauseMs);
        return result;
      },
      {}, std::move(writer));
}

void CMarluneKeyboardDevice::SendCustomColors() {
  if (m_LightInfo.mode != kCustomEffect || !ColorSlotUsable()) return;
  // What the page holds of the slot, not a change: it goes only where the
  // keyboard holds other colours (a slot met again, a swatch picked, a read).
  CDeviceLink::WhereItDiffers only(m_Link, true);
  IssueColorWrite(kbd::ColorBlockOf(LedColorsAsCustom(), m_KeyMaps, false), false);
}

std::optional<CDeviceLink::Content> CMarluneKeyboardDevice::BuiltKeyColors() {
  if (m_LightInfo.mode != kCustomEffect || !ColorSlotUsable()) return std::nullopt;
  kbd::TableImage block = kbd::ColorBlockOf(LedColorsAsCustom(), m_KeyMaps, false);
  const int section = kCommandKeyColors + CustomSlot() * kCommandSlotStride;
  if (const std::optional<CDeviceLink::Content> held = m_Link.Known(section))
    kbd::KeepUnlitLeds(block, m_KeyMaps, *held);
  return CDeviceLink::Content(block.begin(), block.begin() + 3 * m_DeviceInfo.KeyCount());
}

int CMarluneKeyboardDevice::WriteKeyColors(CommandDone done) {
  if (m_LightInfo.mode == kCustomEffect && ColorSlotUsable())
    IssueColorWrite(kbd::ColorBlockOf(LedColorsAsCustom(), m_KeyMaps, false), false);
  return Finish(0, std::move(done));
}

void CMarluneKeyboardDevice::ReadCustomColors() {
  const int slot = CustomSlot();
  const int keys = m_DeviceInfo.KeyCount();
  // A block that could not be read is no colour: the profile's stay.
  auto apply = [this, slot, keys](int result, kbd::TableImage& block) {
    // At an attach the user's profile keeps its colours, and the keyboard
    // gets them where it holds others; one made at this start takes the
    // keyboard's, as a reload does.
    if (result == zelproto::kResultOk) {
      m_Link.Know(kCommandKeyColors + slot * kCommandSlotStride, {block.begin(), block.begin() + 3 * keys});
      if (!AttachReadsMissing() || AttachTakes(kCommandKeyColors + slot * kCommandSlotStride)) {
        std::vector<CustomKeyColor> colors = LedColorsAsCustom();
        kbd::ColorsFromBlock(block, m_KeyMaps, colors);
        m_Profile.SetCustomLightColors(colors, slot);
        ProfileTookDevice();
        // Kept, or the next start writes the file's colours over the keyboard's.
        m_Profile.Save();
      }
    }
    SetLedsFromCustom(m_Profile.GetCustomLightColors(slot, GetLightCount()));
    // An attach's are decided with the other sections once the reads are in (DecideAttach).
    if (!AttachReadsMissing()) SendCustomColors();
  };
  if (!ColorSlotUsable()) {
    kbd::TableImage none{};
    apply(zelproto::kResultNoReply, none);
    return;
  }
  IssueRead<kbd::TableImage>(
      [slot, keys](CDeviceCommandChannel& ch, kbd::TableImage& block) {
        return ch.ReadPagedBlock(block.data(), 3 * keys, slot, kbd::kColorSlotBytes);
      },
      apply);
}

void CMarluneKeyboardDevice::SetCustomLightSlot(int slot) {
  if (m_pLightPanel) m_pLightPanel->SelectCustomMode(slot);
  m_Profile.SetCustomLightGroupIndex(slot);
  KeyboardEffectCopies copies = m_Light.EffectCopies();
  copies.customSlot = static_cast<std::uint8_t>(slot);
  m_Light.SetEffectCopies(copies);
  SaveProfileData();
}

void CMarluneKeyboardDevice::LoadCustomColors() {
  const int group = m_Profile.GetCustomLightGroupIndex();
  SetLedsFromCustom(m_Profile.GetCustomLightColors(group, GetLightCount()));
  if (m_pLightPanel) m_pLightPanel->SelectCustomMode(group);
  SendCustomColors();
}

void CMarluneKeyboardDevice::ReloadCustomColors() {
  SetLedsFromCustom(m_Profile.GetCustomLightColors(m_Profile.GetCustomLightGroupIndex(), GetLightCount()));
  SendCustomColors();
}

int CMarluneKeyboardDevice::SelectedCustomMode() { return m_pLightPanel ? m_pLightPanel->GetSelectedCustomMode() : -1; }

void CMarluneKeyboardDevice::FillCustomColors(bool on) {
  light::LedColors& leds = m_Engine.Leds();
  for (int k = 0; k < kbd::kRealKeys && k < leds.Count(); ++k) {
    const std::uint8_t level = light::LedLevel(leds.Get(k));
    leds.Set(k, on ? light::PackLed(m_LightInfo.red, m_LightInfo.green, m_LightInfo.blue, level)
                   : light::PackLed(0, 0, 0, level));
  }
  WakeLightPreview();
  SendCustomColors();
  const int selected = SelectedCustomMode();
  if (selected == -1) return;
  m_Profile.SetCustomLightColors(LedColorsAsCustom(), selected);
  SaveProfileData();
}

void CMarluneKeyboardDevice::SetCustomKeyColor(int key) {
  light::LedColors& leds = m_Engine.Leds();
  if (m_LightInfo.mode != kCustomEffect || key < 0 || key >= leds.Count()) return;
  leds.Set(key, light::PackLed(m_LightInfo.red, m_LightInfo.green, m_LightInfo.blue, light::LedLevel(leds.Get(key))));
  WakeLightPreview();
  const int selected = SelectedCustomMode();
  if (selected == -1) return;
  m_Profile.SetCustomLightColors(LedColorsAsCustom(), selected);
  SaveProfileData();
  if (ColorSlotUsable()) IssueColorWrite(kbd::ColorBlockOf(LedColorsAsCustom(), m_KeyMaps, false), false);
}

void CMarluneKeyboardDevice::SendScaledKeyColors() {
  const std::vector<CustomKeyColor> colors = m_Profile.GetCustomLightColors(CustomSlot(), GetLightCount());
  SetLedsFromCustom(colors);
  if (ColorSlotUsable()) IssueColorWrite(kbd::ColorBlockOf(colors, m_KeyMaps, true), true);
}
