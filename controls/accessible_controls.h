// What screen readers learn of the skinned controls, through Qt's accessibility (AT-SPI on
// Linux). The controls are drawn by hand, so each has an interface of its own:
//
// - ImageButton: a button named by its accessible name, with the actions "Press" (a click) and
//   "SetFocus"; one marked as a switch is checkable, and checked while it shows its chosen look
//   (`selected`, or toggle state 1).
// - TextLabel: static text named by its text (or by its accessible name when one is set); a
//   change of text is told as a change of name.
// - ValueBar: a progress bar with its value and range, named by its accessible name.
// - ArcGauge: a progress bar named by what it shows, e.g. "CPU temperature 45 ℃", with the
//   value in its unit.
// - A top-level plain widget (the skinned windows): a window, named by its title.
//
// The controls install the factory themselves when they are made; nothing else needs to.
#pragma once

namespace tqv {

// Makes Qt ask this module for the controls' interfaces. Idempotent.
void InstallControlsAccessibility();

}  // namespace tqv
