#pragma once
#include <map>
#include <string>

class ZVWindow;
class ZVScene;
class ZVGame;
class ZVTexture;
class ZVEdit;

// Engine-wide state reached by nodes, textures and input: design and window
// sizes, the current scene, the data folder and the texture cache.
class ZVGlobals {
public:
    static ZVGlobals* instance();

    std::string getDataPath() const { return dataPath; }
    ZVTexture* getTexture(const std::string& path) const;
    void setTexture(const std::string& path, ZVTexture* texture);
    ZVEdit* getFocusedEdit() const { return focusedEdit; }
    void setFocusedEdit(ZVEdit* edit) { focusedEdit = edit; }
    // The scissor box of a rectangle in design units (y from the top), in window pixels: x, y, width, height.
    void clipRectPixels(float x, float y, float width, float height, int out[4]) const;
    // Column-major orthographic projection of the design area, y down, onto clip space.
    void designProjection(float out[16]) const;

    float designWidth = 0;
    float designHeight = 0;
    float windowWidth = 0;
    float windowHeight = 0;
    ZVWindow* window = nullptr;
    ZVScene* currentScene = nullptr;
    ZVGame* game = nullptr;
    std::string dataPath;
    std::map<std::string, ZVTexture*> textureCache;
    ZVEdit* focusedEdit = nullptr;

private:
    ZVGlobals();
};
