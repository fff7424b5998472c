# The forms tests written once over the public forms classes: both backends'
# test programs build them, each with its own BackendProbe.h beside its own tests.
set(forms_shared_tests
  ${CMAKE_CURRENT_LIST_DIR}/ApplicationTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ControlsTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/EditTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ImageTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/LabelTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PacedPaintTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PaintPacerTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TimerTest.cpp
)
