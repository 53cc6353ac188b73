# The include check (tools/include_check) holds every #include "..." to the
# layer graph of cmake/layers.txt and that graph to the links declared here in
# the CMakeLists. This file writes the link graph the check compares with:
# "folder: folders" for every folder with targets, from the corvel_*
# libraries its targets link and the folders of the sources they compile from
# elsewhere. Included last, when every target exists.

# The folder a path belongs to: its first component under the source root,
# the first two under tests/ and bench/ (one program folder each).
function(corvel_folder_of path out)
    file(RELATIVE_PATH relative ${PROJECT_SOURCE_DIR} ${path})
    string(REGEX MATCH "^(tests|bench)/[^/]+|^[^/]+" folder "${relative}")
    set(${out} ${folder} PARENT_SCOPE)
endfunction()

function(corvel_targets_below dir out)
    get_property(found DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
    get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
    foreach(sub IN LISTS subdirs)
        corvel_targets_below(${sub} more)
        list(APPEND found ${more})
    endforeach()
    set(${out} ${found} PARENT_SCOPE)
endfunction()

# Records that FOLDER's targets link LIBS and compile SOURCES. Folders whose
# targets are not built in this build (fuzz/ outside a fuzz build) call this
# themselves, so that their includes are still held to the layers.
function(corvel_record_links folder libs sources)
    string(MAKE_C_IDENTIFIER "${folder}" key)
    set_property(GLOBAL APPEND PROPERTY corvel_link_folders ${folder})
    foreach(lib IN LISTS libs)
        if(lib MATCHES "^corvel_")
            get_target_property(lib_dir ${lib} SOURCE_DIR)
            corvel_folder_of(${lib_dir} dep)
            set_property(GLOBAL APPEND PROPERTY corvel_links_${key} ${dep})
        endif()
    endforeach()
    foreach(source IN LISTS sources)
        if(NOT IS_ABSOLUTE "${source}")
            continue()  # beside the target's own CMakeLists
        endif()
        cmake_path(IS_PREFIX PROJECT_BINARY_DIR "${source}" NORMALIZE generated)
        cmake_path(IS_PREFIX PROJECT_SOURCE_DIR "${source}" NORMALIZE ours)
        if(ours AND NOT generated)
            corvel_folder_of(${source} dep)
            set_property(GLOBAL APPEND PROPERTY corvel_links_${key} ${dep})
        endif()
    endforeach()
endfunction()

function(corvel_write_link_graph file)
    corvel_targets_below(${PROJECT_SOURCE_DIR} targets)
    foreach(target IN LISTS targets)
        get_target_property(type ${target} TYPE)
        if(type MATCHES "^(STATIC_LIBRARY|SHARED_LIBRARY|EXECUTABLE)$")
            get_target_property(dir ${target} SOURCE_DIR)
            corvel_folder_of(${dir} folder)
            get_target_property(libs ${target} LINK_LIBRARIES)
            get_target_property(sources ${target} SOURCES)
            corvel_record_links(${folder} "${libs}" "${sources}")
        endif()
    endforeach()
    get_property(folders GLOBAL PROPERTY corvel_link_folders)
    list(REMOVE_DUPLICATES folders)
    list(SORT folders)
    set(text "")
    foreach(folder IN LISTS folders)
        string(MAKE_C_IDENTIFIER "${folder}" key)
        get_property(deps GLOBAL PROPERTY corvel_links_${key})
        list(REMOVE_DUPLICATES deps)
        list(REMOVE_ITEM deps ${folder})
        list(SORT deps)
        list(JOIN deps " " deps)
        string(APPEND text "${folder}: ${deps}\n")
    endforeach()
    file(CONFIGURE OUTPUT ${file} CONTENT "${text}")
endfunction()
