# Fails when a file of src/core includes a core header that does not stand
# below it. Run as: cmake -DCORE_DIR=<src/core> -P core_layers.cmake
#
# One line per layer, lowest first; a file is placed by its name without the
# extension, and may include its own header and the headers of earlier lines.
# A new file of src/core goes on the line just above what it includes.
set(CORE_LAYERS
    "application_title calendar error_model event_fields form_placement ini_file page_toucher password_gate process_handle program_mode prompt schedule_probes secret_protector settings startup_rules text_compare"
    "clock file_system password_codec stored_secret text_pool watched_windows window_titles"
    "field_text path_routines time_text"
    "event_record"
    "event_store scheduler_state"
    "event_table termination_slots"
    "core_state schedule_rules"
    "command_line event_log scan_window schedule_description wait_seconds"
    "due_scan_plan password_hold_file runner_start_stop settings_file table_routines"
    "password_file scan_handover_record"
    "data_file"
    "data_file_changed"
    "run_stamp_record"
    "data_file_reload"
    "data_file_io"
    "own_files slot_dispatcher startup_files startup_handover"
    "due_scan run_dispatcher"
    "missed_events"
    "scheduler_tick"
)
if(NOT CORE_DIR)
    message(FATAL_ERROR "CORE_DIR is not set")
endif()

set(layer 0)
foreach(line IN LISTS CORE_LAYERS)
    string(REPLACE " " ";" names "${line}")
    foreach(name IN LISTS names)
        set(layer_of_${name} ${layer})
    endforeach()
    math(EXPR layer "${layer} + 1")
endforeach()

file(GLOB core_files RELATIVE ${CORE_DIR} ${CORE_DIR}/*.h ${CORE_DIR}/*.cpp)
set(faults "")
foreach(file IN LISTS core_files)
    string(REGEX REPLACE "\\.(h|cpp)$" "" name "${file}")
    if(NOT DEFINED layer_of_${name})
        string(APPEND faults "\n  core/${file} stands on no layer: add ${name} to the line above what it includes")
        continue()
    endif()
    set(own ${layer_of_${name}})
    file(STRINGS ${CORE_DIR}/${file} includes REGEX "^[ \t]*#[ \t]*include[ \t]+\"core/")
    foreach(include IN LISTS includes)
        string(REGEX REPLACE ".*\"core/([^\"]+)\\.h\".*" "\\1" used "${include}")
        if(used STREQUAL name)
            continue()
        endif()
        if(NOT DEFINED layer_of_${used})
            string(APPEND faults "\n  core/${file} includes core/${used}.h, which stands on no layer")
            continue()
        endif()
        set(theirs ${layer_of_${used}})
        if(theirs LESS own)
            continue()
        endif()
        string(APPEND faults "\n  core/${file} (layer ${own}) includes core/${used}.h (layer ${theirs}), which does not stand below it")
    endforeach()
endforeach()

if(faults)
    message(FATAL_ERROR "Includes that run up or across the layers of src/core:${faults}")
endif()
list(LENGTH core_files count)
message(STATUS "${count} files of src/core include only what stands below them")
