#pragma once

// Every kind of message, in the order of Message's alternatives: KAVELO_MESSAGE_KINDS(X) expands X(Name) once
// for each `msg::Name`. The variant, its out-of-line construction and anything else that must name each kind
// are written from this one list, so a kind added here reaches all of them.
#define KAVELO_MESSAGE_KINDS(X) \
  X(CursorMoved) X(Tick) \
  X(TabSelected) X(TabClosed) X(TabHovered) X(BoardFetched) \
  X(ZoomIn) X(ZoomOut) X(ZoomReset) X(ZoomToFit) X(ZoomMenuToggled) X(Undo) X(Redo) \
  X(ParticipantsPanelToggled) X(RemoteCursorsToggled) X(ParticipantFocused) X(OverlaysClosed) \
  X(ToolSelected) X(DrawingToolSelected) X(ToolColorPicked) X(PenThicknessSet) \
  X(HighlighterThicknessSet) X(HighlighterOpacitySet) X(FreedrawSizeSet) X(FreedrawThinningSet) \
  X(FreedrawSmoothingSet) X(ShapeTypePicked) X(LineToolTypePicked) X(SelectionModelPicked) \
  X(StickerColorPicked) X(StickerStackToggled) X(PointerToolSelected) \
  X(ReactionPicked) X(FramePresetPicked) X(TableSizePicked) X(TableSizeHovered) X(AnimationPicked) \
  X(IconManifestLoaded) X(IconSvgLoaded) X(IconSearchEdited) X(IconSetSelected) X(IconPicked) \
  X(MediaKindPicked) \
  X(ReportDialogOpened) X(ReportCancelled) X(ReportActionsEdited) X(ReportExpectedEdited) \
  X(ReportActualEdited) X(ReportLinkToggled) X(ReportAttachRequested) X(ReportAttachmentRemoved) \
  X(ReportSubmitted) X(ReportSent) X(ReportStatusDismissed) \
  X(BoardsLoaded) X(ProjectsLoaded) X(HomePageSelected) X(ProjectOpened) X(ProjectClosed) \
  X(ProjectsViewSelected) X(ProjectsSortSelected) X(ProjectMenuOpened) X(ProjectMenuClosed) \
  X(ProjectRenameRequested) \
  X(AvatarFetched) \
  X(BoardPreviewFetched) X(OpenCreateBoard) X(CloseCreateBoard) X(NewBoardNameChanged) \
  X(NewBoardProjectSelected) X(NewBoardPublicToggled) X(CreateBoard) X(BoardCreated) \
  X(OpenImportBoard) X(CloseImportBoard) X(ImportProjectSelected) X(PickBackupFile) X(ImportBoard) \
  X(BoardImported) X(OpenBoard) \
  X(ToggleProjectFavorite) X(DeleteProject) X(ProjectChangeDone) X(OpenCreateProject) \
  X(CloseCreateProject) X(NewProjectNameChanged) X(CreateProject) X(ProjectCreated) \
  X(HomeSearchChanged) X(OpenBoardMenu) X(CancelBoardAction) X(StartRenameBoard) \
  X(RenameTextChanged) X(SubmitRename) X(BoardRenamed) X(ToggleBoardFavorite) X(AskDeleteBoard) \
  X(CancelDeleteBoard) X(ConfirmDeleteBoard) X(BoardChangeDone) X(ExportBoard) X(BoardExported) \
  X(ProfileLoaded) X(ProfileAvatarFetched) X(ToggleAccountMenu) X(OpenSettings) X(UsernameChanged) \
  X(FirstNameChanged) X(LastNameChanged) X(SaveProfile) X(ProfileSaved) X(ChangeAvatar) \
  X(AvatarUploaded) X(CurrentPasswordChanged) X(NewPasswordChanged) X(RepeatPasswordChanged) \
  X(ChangePassword) X(PasswordChanged) \
  X(OpenShareDialog) X(CloseShareDialog) X(MembersLoaded) X(ShareBoardLoaded) X(ShareSearchChanged) \
  X(UserSearchDue) X(UserSearchResults) X(InviteRoleSelected) X(InviteMember) X(ChangeMemberRole) \
  X(RemoveMember) X(SetLinkAccess) X(CopyBoardLink) X(CopyEmbedCode) X(CopyNoticeExpired) \
  X(ToggleEmbedSection) X(EmbedTokenLoaded) X(CreateEmbed) X(DeleteEmbed) X(ShareChangeDone) \
  X(SetBoardView) X(BoardSortChanged) X(BoardProjectFilterChanged) X(WindowResized) X(WindowFocusChanged) \
  X(TitleBarPressed) X(FocusNext) X(FocusPrevious) \
  X(DeleteSelection) X(SetSelectionLocked) X(GroupSelection) X(UngroupSelection) \
  X(ZOrderStep) X(AlignSelection) X(MergeTableCells) \
  X(ToggleLinkEditor) X(LinkInputChanged) X(LinkSubmitted) X(LinkRemoved) X(CopyElementLink) \
  X(ToggleColorPicker) X(ColorHexEdited) X(CustomColorPicked) X(ColorSvPicked) X(ColorHuePicked) \
  X(ColorPrefsLoaded) \
  X(LayoutSortKeyChosen) X(LayoutSortDirectionChosen) \
  X(PdfPageStep) X(PdfExpandPages) X(DownloadSelectedFile) \
  X(MemberAvatarsLoaded) X(ToggleSharedPlayback) \
  X(ToggleMenu) X(MindMapShapePicked) X(MindMapBranchColorPicked) X(MindMapDirectionPicked) \
  X(MindMapAutoSet) X(MindMapConnectorStylePicked) X(ShapeFillColorPicked) X(ShapeFillOpacitySet) \
  X(ShapeStrokeColorPicked) X(ShapeStrokeWidthSet) X(ShapeStrokeOpacitySet) X(ShapeStrokeStylePicked) \
  X(FrameTitleColorPicked) X(FrameTitleFillColorPicked) X(FrameTitleFillOpacitySet) \
  X(StrokeColorPicked) X(StrokeThicknessSet) X(StrokeOpacitySet) X(LinePatternPicked) \
  X(LineArrowPicked) X(LineArrowStylePicked) X(LineTypePicked) X(LineJointPicked) \
  X(TextStyleToggled) X(TextAlignPicked) X(FontSizeSet) X(TextColorPicked) X(TextFontPicked) \
  X(TextVerticalAlignPicked) X(TextRotationPicked) X(LineHeightSet) X(TextListToggled) \
  X(FontSizeTextEdited) X(FontSizeTextSubmitted) X(LineHeightTextEdited) X(LineHeightTextSubmitted) \
  X(TextHighlightPicked) X(TextFillPicked) \
  X(TaskCardColorPicked) X(TaskCardStatusPicked) X(TaskCardStatusCleared) X(TaskCardStartDateEdited) \
  X(TaskCardEndDateEdited) X(TaskCardDatesApplied) X(TaskCardDatesCleared) X(TaskCardAssigneePicked) \
  X(TaskCardAssigneeCleared) X(TaskCardTagToggled) X(AssigneeCandidatesLoaded) X(TaskCardMetaLoaded) \
  X(TaskLabelMenuToggled) X(TaskLabelNameEdited) X(TaskLabelRenamed) X(TaskLabelRecolored) \
  X(TaskLabelDeleted) X(TaskLabelAddStarted) X(TaskLabelAddCancelled) X(NewTaskLabelNameEdited) \
  X(NewTaskLabelColorPicked) X(TaskLabelAddSubmitted) X(TaskLabelCreated) X(TaskLabelsChanged) \
  X(TokenChecked) X(SignInFinished) X(ShowEmailSignIn) X(HideEmailSignIn) X(EmailChanged) \
  X(SignInPasswordChanged) X(SubmitEmailSignIn) X(SignInWithGoogle) X(SignOut) \
  X(CopySelection) X(PasteRequested) X(PasteElements) X(CopyEditedText) X(CutEditedText) \
  X(PasteTextRequested) X(PasteText) \
  X(Summon) X(OpenSummonPicker) X(SummonQueryChanged) X(FollowUser) X(StopFollowing) \
  X(TogglePresenting) X(FollowPresenter) \
  X(ToggleTimerPanel) X(CloseTimerPanel) X(TimerStartPause) X(TimerReset) X(TimerAdjust) \
  X(TimerSetDuration) \
  X(OpenVotingSetup) X(CloseVotingSetup) X(VotesPerParticipantChanged) X(VotingMinutesChanged) \
  X(ToggleVotingAnonymous) X(StartVoting) X(JoinVoting) X(DeclineVoting) X(EndVoting) \
  X(FinishMyVoting) X(CloseVotingResults) X(ToggleVotingParticipants) \
  X(VotingParticipantQueryChanged) X(DismissVotingNotice) X(VotingLoaded) \
  X(AudioBytesLoaded) X(VideoSourceResolved) X(ToggleVideoPause) X(ToggleVideoMute) \
  X(VideoSeekDragged) X(VideoSeekReleased) \
  X(ToggleSidePanel) X(StartTitleEdit) X(TitleInputChanged) X(CommitTitleEdit) \
  X(HoverSettingsSubmenu) X(SelectElement) X(FocusElement) \
  X(SetGridType) X(SetBackgroundColor) X(ExportPng) X(ExportJpeg) X(ExportSvg) X(ExportPdf) \
  X(ImageExported) X(SaveNoticeExpired) X(ToggleStickerAuthors) X(TogglePrivacyMode)
