#pragma once

// Whether a key is held down now. The main window tracks presses and
// releases (auto-repeat ignored) and answers; keys are Qt::Key values.
class IKeyState {
public:
  virtual ~IKeyState() = default;
  virtual bool IsKeyDown(int key) const = 0;
};
