#include "model/scene_config.h"

#include "model/model.h"

SceneConfig::SceneConfig() {
    ResetToDefaults(*this);
}
