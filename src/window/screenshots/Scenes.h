#pragma once

#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

namespace kx4::screenshots {

// One picture: a name (the PNG's file name without extension) and a function that
// builds the window in the state to show. The runner shows it and grabs it.
struct Scene {
    QString name;
    std::function<std::unique_ptr<QWidget>()> build;
};

// Every scene, in the order they are rendered. New windows add their scenes here.
std::vector<Scene> AllScenes();

}  // namespace kx4::screenshots
