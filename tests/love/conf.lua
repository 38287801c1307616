-- Only what drawing text needs: no sound, no joysticks, a small window
-- (SDL's offscreen video driver gives it without a display).
function love.conf(t)
  t.modules.audio = false
  t.modules.sound = false
  t.modules.joystick = false
  t.modules.physics = false
  t.window.width = 64
  t.window.height = 64
end
