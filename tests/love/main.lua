-- Loads bitmap fonts the way a game does and draws a line of text with each.
--
--   love FOLDER JOBS
--
-- FOLDER holds this file, conf.lua and the fonts; JOBS, a file in it, has one
-- job a line: DESCRIPTOR, TEXT and OUTPUT.png separated by tabs, the paths
-- relative to FOLDER. The text is drawn in white from the pen at (0, 0) onto
-- a transparent canvas as wide as the text and as tall as the font's line,
-- with nearest filtering and premultiplied blending, so that a glyph's
-- pixels land on the canvas as they are (its transparent border, which
-- overlaps the glyph beside it, leaves that one's pixels alone), and the
-- canvas is written to OUTPUT.png. One line a job on
-- standard output: "drawn DESCRIPTOR" or "refused DESCRIPTOR: MESSAGE".

local function draw(descriptor, text)
  local font = love.graphics.newFont(descriptor)
  local canvas = love.graphics.newCanvas(math.max(1, font:getWidth(text)), math.max(1, font:getHeight()))
  love.graphics.setCanvas(canvas)
  love.graphics.clear(0, 0, 0, 0)
  love.graphics.setBlendMode("alpha", "premultiplied")
  love.graphics.setColor(1, 1, 1, 1)
  love.graphics.setFont(font)
  love.graphics.print(text, 0, 0)
  love.graphics.setCanvas()
  return canvas:newImageData():encode("png")
end

function love.load(arg)
  love.graphics.setDefaultFilter("nearest", "nearest")
  local folder = love.filesystem.getSource()
  for line in love.filesystem.lines(arg[1]) do
    local descriptor, text, output = line:match("^([^\t]*)\t([^\t]*)\t([^\t]*)$")
    local ok, result = pcall(draw, descriptor, text)
    if ok then
      local file = assert(io.open(folder .. "/" .. output, "wb"))
      file:write(result:getString())
      file:close()
      print("drawn " .. descriptor)
    else
      print("refused " .. descriptor .. ": " .. tostring(result))
    end
  end
  io.stdout:flush()
  love.event.quit()
end
