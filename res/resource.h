#pragma once
// Control and resource IDs shared by the resources, the windows and the tests.

#define IDI_MARLEK 100
#define IDI_WEXLO 101
#define IDI_NIMBO 102

// frmEvent: its menu bar, its hidden pop-up menus and its accelerators.
#define IDR_MAINMENU 200
#define IDR_MAINPOPUPS 201
#define IDR_MAINACCEL 202
// Positions of the pop-ups inside IDR_MAINPOPUPS.
#define IDR_POPUP_MNUPQUED 0
#define IDR_POPUP_MNUTB 1
// The event list's pop-ups, by position inside IDR_LISTPOPUPS.
#define IDR_LISTPOPUPS 203
#define IDR_POPUP_MNUEP 0
#define IDR_POPUP_MNUTP 1
#define IDR_POPUP_MNUENP 2

// frmEvent's child windows and its timer.
#define IDC_TIMER1 1000
#define IDC_PICBAR 1001
#define IDC_COMMAND1_0 1002
#define IDC_COMMAND1_1 1003
#define IDC_COMMAND1_2 1004
#define IDC_LABEL7_0 1005
#define IDC_LABEL5 1006
#define IDC_LABEL7_1 1007
#define IDC_LABEL1 1008
#define IDC_PICTURE2 1009
#define IDC_LABEL3 1010
#define IDC_LABEL2 1011
#define IDC_LABEL4 1012
#define IDC_TXTZIP 1013
#define IDC_IMAGE1 1014

// The event list inside Picture2: the header buttons, the shared scroll bar,
// the panel of the lists, the five lists (by column index: 0 Description,
// 1 Enable, 2 Type, 3 #, 4 When), the name editor and the step markers.
#define IDC_LSTBTN_0 1020
#define IDC_LSTBTN_1 1021
#define IDC_LSTBTN_2 1022
#define IDC_LSTBTN_3 1023
#define IDC_LSTBTN_4 1024
#define IDC_VSCROLL1 1025
#define IDC_PICLIST 1026
#define IDC_LIST1_0 1030
#define IDC_LIST1_1 1031
#define IDC_LIST1_2 1032
#define IDC_LIST1_3 1033
#define IDC_LIST1_4 1034
#define IDC_TEXT1 1035
// tMM(i) is IDC_TMM_0 + i.
#define IDC_TMM_0 1100
#define IDC_TMM_LAST 1999

// frmEvent's menu commands.
#define IDM_MNUNEW 2000
#define IDM_MNUOPEN 2001
#define IDM_MNUSAVE 2002
#define IDM_MNUSAVEAS 2003
#define IDM_MNUPRINT 2004
#define IDM_MNUEXR 2005
#define IDM_MNUEXIT 2006
#define IDM_MNUEDIT 2010
#define IDM_MNUTIME 2011
#define IDM_MNURUN 2012
#define IDM_MNUSHORTCUT 2013
#define IDM_MNUCOPY 2014
#define IDM_MNUPASTE 2015
#define IDM_MNUADD 2016
#define IDM_MNUREMOVE 2017
#define IDM_MNUCLEAR 2018
#define IDM_MNUPROMPT 2020
#define IDM_MNUNOTIFY 2021
#define IDM_MNUREMOTE 2022
#define IDM_MNULOGON 2023
#define IDM_MNULOGOFF 2024
#define IDM_MNULOGVIEW 2025
#define IDM_MNUTIMER 2026
#define IDM_MNUSTARTUPLOADNOT 2027
#define IDM_MNUSTARTUPLOADNRM 2028
#define IDM_MNUSTARTUPLOADSVC 2029
#define IDM_MNUMAX 2030
#define IDM_MNUMIN 2031
#define IDM_MNUPWDENTER 2040
#define IDM_MNUPWDOPT 2041
#define IDM_MNUSECURE 2042
#define IDM_MNUABOUT 2050
#define IDM_MNUCONTENTS 2051
#define IDM_MNUINFO 2052
#define IDM_MNUTOD 2053
#define IDM_MNUKC 2054
// The activity line's pop-up.
#define IDM_MNUPQUEVIEW 2060
#define IDM_MNUPQUEEMPTY 2061
// The tray icon's pop-up.
#define IDM_MNUTBA 2070
#define IDM_MNUTBRES 2071
#define IDM_MNUTBPS 2072
#define IDM_MNUTBPE 2073
#define IDM_MNUTBEX 2074
// The event list's pop-ups: mnuEP, mnuTP and mnuENP.
#define IDM_MNUEPEDIT 2080
#define IDM_MNUEPNAME 2081
#define IDM_MNUEPRUN 2082
#define IDM_MNUEPSHORTCUT 2083
#define IDM_MNUEPADD 2084
#define IDM_MNUEPREMOVE 2085
#define IDM_MNUEPCOPY 2086
#define IDM_MNUEPPASTE 2087
#define IDM_MNUTPE 2090
#define IDM_MNUTPA 2091
#define IDM_MNUTPT 2092
#define IDM_MNUTPM 2093
#define IDM_MNUTPB 2094
#define IDM_MNUTPI 2095
#define IDM_MNUENPON 2096
#define IDM_MNUENPOFF 2097

// frmEdit, the program event editor (cmdOK and cmdCancel are IDOK and IDCANCEL).
#define IDC_EDIT_PANEL3D4 3000   // " Name"
#define IDC_EDIT_TEXT1 3001
#define IDC_EDIT_CHECK3D1 3002
#define IDC_EDIT_COMBO1_1 3003   // answer
#define IDC_EDIT_LBLIN 3004
#define IDC_EDIT_COMBO1_0 3005   // time-out
#define IDC_EDIT_LBLSEC 3006
#define IDC_EDIT_FRAME1 3007
#define IDC_EDIT_PANEL3D8 3008   // "Program"
#define IDC_EDIT_LABEL7 3009
#define IDC_EDIT_TXTPATH 3010
#define IDC_EDIT_COMMAND1 3011   // "Set"
#define IDC_EDIT_COMMAND2 3012   // "Clear" the program
#define IDC_EDIT_PANEL3D13 3013  // "Window Style"
#define IDC_EDIT_COMBO6 3014
#define IDC_EDIT_PANEL3D9 3015   // "Cmd Line"
#define IDC_EDIT_TEXT2 3016
#define IDC_EDIT_PANEL3D19 3017  // "Work Dir "
#define IDC_EDIT_TEXT6 3018
#define IDC_EDIT_PANEL3D2 3019   // "Keystrokes"
#define IDC_EDIT_TEXT4 3020
#define IDC_EDIT_LABEL4 3021     // "Ignore errors"
#define IDC_EDIT_COMBO2 3022
#define IDC_EDIT_PANEL3D12_0 3023  // "Delay Time"
#define IDC_EDIT_COMBO5 3024
#define IDC_EDIT_PANEL3D12_1 3025  // "seconds"
#define IDC_EDIT_CHKRUNAS 3026
#define IDC_EDIT_LBLRUNAS 3027   // "Run As"
#define IDC_EDIT_TEXT7 3028
#define IDC_EDIT_CMDPASS 3029
#define IDC_EDIT_LBLKILL 3030    // "Kill Program"
#define IDC_EDIT_PANEL3D14 3031  // "Title"
#define IDC_EDIT_TEXT3 3032
#define IDC_EDIT_COMMAND5 3033   // "Clear" the title
#define IDC_EDIT_PANEL3D16 3034  // "Send keys"
#define IDC_EDIT_TEXT5 3035
#define IDC_EDIT_PANEL3D17 3036  // "Reload"
#define IDC_EDIT_TEXT8 3037
#define IDC_EDIT_COMMAND3 3038   // "Clear" the reload program
#define IDC_EDIT_PANEL3D15 3039  // "Delay Time"
#define IDC_EDIT_COMBO7 3040
#define IDC_EDIT_LABEL3 3041     // "seconds"
#define IDC_EDIT_LBLLOG 3042     // "Logging level"
#define IDC_EDIT_COMBO3 3043
#define IDC_EDIT_VLINE 3044
#define IDC_EDIT_HLINE 3045

// frmTasks, the window picker (cmdOk and cmdCancel are IDOK and IDCANCEL).
#define IDC_TASKS_LIST1 3100
#define IDC_TASKS_CHECK1 3101

// frmNimbo, the tray program: its hidden status label and the icon's pop-up
// menu; frmAbout, its about box.
#define IDC_NIMBO_LABEL3 6100
#define IDM_NIMBO_ABOUT 6101
#define IDM_NIMBO_OPEN 6102
#define IDM_NIMBO_PAUSE 6103
#define IDM_NIMBO_CONTINUE 6104
#define IDM_NIMBO_EXIT 6105
#define IDM_NIMBO_HIDE 6106
#define IDC_NIMBO_ABOUT_LABEL1 6110
#define IDC_NIMBO_ABOUT_LABEL7 6111
#define IDC_NIMBO_ABOUT_LABEL5 6112
#define IDC_NIMBO_ABOUT_WEB 6113
#define IDC_NIMBO_ABOUT_CLOSE 6114

// frmAlarm, "Alarm Properties" (cmdOK and cmdCancel are IDOK and IDCANCEL).
#define IDC_ALARM_PANEL3D4 3200  // " Name"
#define IDC_ALARM_TEXT1 3201
#define IDC_ALARM_FRAME1 3202
#define IDC_ALARM_PANEL3D9 3203  // "Alarm Text"
#define IDC_ALARM_TEXT2 3204
#define IDC_ALARM_PANEL3D8 3205  // "Style"
#define IDC_ALARM_COMBO5 3206
#define IDC_ALARM_LABEL2 3207    // "Icon"
#define IDC_ALARM_PICTURE1 3208
#define IDC_ALARM_COMMAND2_0 3209  // "Set" the wave
#define IDC_ALARM_COMMAND2_1 3210  // "Clear" the wave
#define IDC_ALARM_COMMAND2_2 3211  // "Set" the icon
#define IDC_ALARM_COMMAND2_3 3212  // "Clear" the icon
#define IDC_ALARM_COMMAND2_4 3213  // "Test"
#define IDC_ALARM_CHECK3D1 3214    // "Play wave"
#define IDC_ALARM_LABEL7 3215      // the wave file
#define IDC_ALARM_LABEL1_0 3216    // "Font"
#define IDC_ALARM_COMBO1 3217
#define IDC_ALARM_LABEL1_1 3218    // "Size"
#define IDC_ALARM_COMBO3 3219
#define IDC_ALARM_CMDCOLOR 3220    // "Color"
#define IDC_ALARM_LABEL8 3221      // "Logging level"
#define IDC_ALARM_COMBO2 3222

// frmOther, "Task Properties" (cmdOK and cmdCancel are IDOK and IDCANCEL).
#define IDC_TASK_PANEL3D4 3300   // " Name"
#define IDC_TASK_TEXT1 3301
#define IDC_TASK_CHECK3D1 3302   // "Ask to run, choose"
#define IDC_TASK_COMBO1_1 3303   // the answer
#define IDC_TASK_LBLIN 3304      // "in"
#define IDC_TASK_COMBO1_0 3305   // the time-out
#define IDC_TASK_LBLSEC 3306     // "sec"
#define IDC_TASK_FRAME1 3307
#define IDC_TASK_OPTION3D1_0 3308  // "Exit/Restart ", then "Send Keys", "Control Panel", "File Functions"
#define IDC_TASK_PANEL3D8 3312   // "Exit Mode", "CP Applet", "Function"
#define IDC_TASK_COMBO6 3313
#define IDC_TASK_PANEL3D19 3314  // "Window "
#define IDC_TASK_TEXT6 3315
#define IDC_TASK_PANEL3D12_0 3316  // "Delay", "Tab #", "Warn for"
#define IDC_TASK_COMBO5 3317
#define IDC_TASK_PANEL3D12_1 3318  // "seconds", "or older"
#define IDC_TASK_CHECK2 3319       // "If "
#define IDC_TASK_TEXT2 3320
#define IDC_TASK_PANEL3D2 3321     // "Keystrokes", "Machine", "Source", "File"
#define IDC_TASK_TEXT4 3322
#define IDC_TASK_CKFORCE 3323      // "Force running programs to close"
#define IDC_TASK_CHECK1_0 3324     // "Force Apps to close"
#define IDC_TASK_LABEL4 3325       // "Ignore errors", "Message", "Destination", "New Name"
#define IDC_TASK_COMBO2 3326
#define IDC_TASK_TXTFILE 3327
#define IDC_TASK_CHECK1_1 3328     // "Reboot System"
#define IDC_TASK_LBLLOG 3329       // "Logging level"
#define IDC_TASK_COMBO3 3330
// frmMacro, "Multi-List Properties" (cmdOK and cmdCancel are IDOK and IDCANCEL;
// the controls of a condition row are the row's base plus 0 or 1).
#define IDC_MACRO_PANEL3D4 3700   // " Name"
#define IDC_MACRO_TEXT1 3701
#define IDC_MACRO_CHECK3D1 3702   // "Ask to run, choose"
#define IDC_MACRO_COMBO1_2 3703   // the answer list
#define IDC_MACRO_LABEL_IN 3704   // "in"
#define IDC_MACRO_COMBO1_1 3705   // the time-out list
#define IDC_MACRO_LABEL_SEC 3706  // "sec"
#define IDC_MACRO_FRAME_COND 3707 // "Conditions"
#define IDC_MACRO_CKCOND 3708     // "Only run if:"
#define IDC_MACRO_CKCNCL 3709     // "Cancel if:"
#define IDC_MACRO_COMBO2_0 3710   // the kind lists
#define IDC_MACRO_LABEL2_0 3712   // the value captions
#define IDC_MACRO_TEXT2_0 3714    // the value boxes
#define IDC_MACRO_VSCROLL1_0 3716
#define IDC_MACRO_CMBMAXMIN_0 3718
#define IDC_MACRO_LABEL4_0 3720   // "Text"
#define IDC_MACRO_TEXT4_0 3722
#define IDC_MACRO_CKNOTIMER 3724  // "Don't wait on event timers"
#define IDC_MACRO_FRAME_LIST 3725 // "Run these events"
#define IDC_MACRO_LIST1 3726
#define IDC_MACRO_LABEL3 3727     // the description line
#define IDC_MACRO_CMDLIST_0 3728  // "&Add"
#define IDC_MACRO_CMDLIST_1 3729  // "&Rem"
#define IDC_MACRO_CMDLIST_2 3730  // "De&lay"
#define IDC_MACRO_CMDMV_0 3731    // "&Up"
#define IDC_MACRO_CMDMV_1 3732    // "&Dn"
#define IDC_MACRO_LABEL_LOG 3733  // "Logging level"
#define IDC_MACRO_COMBO3 3734

// frmEList, "Add to Event List" (Add is IDOK, Cancel IDCANCEL).
#define IDC_ELIST_LIST1 3750
#define IDC_ELIST_LABEL1 3751     // the description line
#define IDC_ELIST_LABEL2 3752     // "Delay"
#define IDC_ELIST_TEXT1 3753
#define IDC_ELIST_COMBO1 3754
// frmPrint, "Print Options".
#define IDC_PRINT_LABEL2 6500      // the frame round the choices
#define IDC_PRINT_LABEL1 6501      // "Print an"
#define IDC_PRINT_OPTION1_0 6502   // "Event Summary"
#define IDC_PRINT_OPTION1_1 6503   // "Event Detail"
#define IDC_PRINT_LABEL3 6504      // "of the"
#define IDC_PRINT_OPTION2_0 6505   // "Selected Event"
#define IDC_PRINT_OPTION2_1 6506   // "Entire List"
#define IDC_PRINT_COMMAND1_0 6507  // "&Print"
#define IDC_PRINT_COMMAND1_1 6508  // "&Cancel"


// frmBackup, "Backup Properties" (cmdOK is IDOK; cmdCancel has an ID of its
// own, so that Esc only aborts a listing and never closes the dialog).
#define IDC_BACKUP_PANEL3D4 3500    // " Name"
#define IDC_BACKUP_TEXT1 3501
#define IDC_BACKUP_CHECK3D1 3502    // "Ask to run, choose"
#define IDC_BACKUP_COMBO1_1 3503    // the answer
#define IDC_BACKUP_LABEL_IN 3504    // "in"
#define IDC_BACKUP_COMBO1_0 3505    // the time-out
#define IDC_BACKUP_LABEL_SEC 3506   // "sec"
#define IDC_BACKUP_FRAME1 3507
#define IDC_BACKUP_LABEL1_0 3508    // "Source"
#define IDC_BACKUP_TEXT2_0 3509
#define IDC_BACKUP_IMGF_0 3510
#define IDC_BACKUP_CKRECURSE 3511   // "Recurse"
#define IDC_BACKUP_CMDEX 3512       // "Exclude"
#define IDC_BACKUP_CMDCAP_0 3513    // "Name", "Size", "Modified", and the head above the scroll bar
#define IDC_BACKUP_CMDCAP_1 3514
#define IDC_BACKUP_CMDCAP_2 3515
#define IDC_BACKUP_CMDCAP_3 3516
#define IDC_BACKUP_PICLIST 3517
#define IDC_BACKUP_VSCROLL1 3518
#define IDC_BACKUP_LABEL4 3519      // the listing's progress and result
#define IDC_BACKUP_CHECK1 3520      // "Show Size"
#define IDC_BACKUP_LABEL6 3521      // the size count
#define IDC_BACKUP_LABEL1_1 3522    // "Backup to"
#define IDC_BACKUP_TEXT2_1 3523
#define IDC_BACKUP_IMGF_1 3524
#define IDC_BACKUP_LABEL5 3525      // the free space
#define IDC_BACKUP_LABEL7 3526      // "Replace"
#define IDC_BACKUP_COMBO2 3527
#define IDC_BACKUP_LABEL3 3528      // "Compression"
#define IDC_BACKUP_OPTCOMP_0 3529   // "Off", "Min", "Max"
#define IDC_BACKUP_OPTCOMP_1 3530
#define IDC_BACKUP_OPTCOMP_2 3531
#define IDC_BACKUP_LABEL8 3532      // "Logging level"
#define IDC_BACKUP_COMBO3 3533
#define IDC_BACKUP_CMDCANCEL 3534   // "Cancel"

// frmEx, "Excluded Files".
#define IDC_EX_LIST1 3540
#define IDC_EX_TEXT1 3541
#define IDC_EX_ADD 3542    // "&Add"
#define IDC_EX_DEL 3543    // "&Del"
#define IDC_EX_CLOSE 3544  // "&Close"
