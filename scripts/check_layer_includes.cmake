# Run by the build for each layer (cmake -DLAYER_DIR=folder -P this file): fails when a
# file of the layer names a header by a relative path that climbs ("../") or by an
# absolute path. Such a path would step around the layer's include root and reach a
# folder above the layer; headers are included as "folder/file.h" or, within the folder,
# as "file.h".
file(GLOB files ${LAYER_DIR}/*)
set(found "")
foreach(f ${files})
  file(STRINGS ${f} lines REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<](\\.\\./|/)")
  foreach(line ${lines})
    string(APPEND found "\n  ${f}: ${line}")
  endforeach()
endforeach()
if(found)
  message(FATAL_ERROR "A header named by a path around the layers' include roots:${found}")
endif()
