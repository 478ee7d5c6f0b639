#include "RavoNotesCore/Database/SchemaMigrations.h"

#include <utility>

#include "RavoNotesCore/Database/internal/MigrationDataSteps.h"

namespace ravo {

namespace sync_schema {

namespace {

struct MarkedTable {
  const char* table;
  const char* entityType;
  const char* rowFilter;
  const char* localID;
  const char* updateColumns;  // nullptr: the update fires on any column
  const char* changeCondition;
};

const MarkedTable markedTables[] = {
    {"note", "note", "1", "$row.id",
     "text,title,createdAt,modifiedAt,location,trashedAt,archivedAt,isPinnedGlobal,isReadOnly,isLocked,"
     "encryptedPayload,deletedAt",
     " AND (new.text IS NOT old.text OR new.title IS NOT old.title OR new.createdAt IS NOT old.createdAt OR "
     "new.modifiedAt IS NOT old.modifiedAt OR new.location IS NOT old.location OR new.trashedAt IS NOT "
     "old.trashedAt OR new.archivedAt IS NOT old.archivedAt OR new.isPinnedGlobal IS NOT old.isPinnedGlobal OR "
     "new.isReadOnly IS NOT old.isReadOnly OR new.isLocked IS NOT old.isLocked OR new.encryptedPayload IS NOT "
     "old.encryptedPayload OR new.deletedAt IS NOT old.deletedAt)"},
    {"attachment", "attachment", "1", "$row.id", "filename,noteId,deletedAt,uti,width,height,byteSize,sha256,ocrText",
     " AND (new.filename IS NOT old.filename OR new.noteId IS NOT old.noteId OR new.deletedAt IS NOT old.deletedAt "
     "OR new.uti IS NOT old.uti OR new.width IS NOT old.width OR new.height IS NOT old.height OR new.byteSize IS NOT "
     "old.byteSize OR new.sha256 IS NOT old.sha256 OR new.ocrText IS NOT old.ocrText)"},
    {"tag", "tagPreference", "1", "$row.id", "displayPath,iconName,isPinned,sortIndex",
     " AND (new.displayPath IS NOT old.displayPath OR new.iconName IS NOT old.iconName OR new.isPinned IS NOT "
     "old.isPinned OR new.sortIndex IS NOT old.sortIndex)"},
    {"setting", "setting",
     "$row.key IN "
     "('hideMarkdown','showNoteCounts','autoSortTodos','showHeadingLevels','autocomplete','startNoteTemplate',"
     "'tagPosition','noteSort')",
     "$row.key", nullptr, " AND (new.value IS NOT old.value)"},
    {"external_ref", "externalRef", "1", "json_array($row.source,$row.externalId)", nullptr, " AND (1)"},
    {"crypto_envelope", "keyBundle", "1", "'lock-vault'", nullptr, " AND (1)"},
};

std::string replacingRow(std::string text, const std::string& row) {
  for (std::size_t at = text.find("$row"); at != std::string::npos; at = text.find("$row", at + row.size())) {
    text.replace(at, 4, row);
  }
  return text;
}

std::string markInsert(const std::string& entityType, const std::string& localID, const char* tombstone) {
  return "INSERT INTO sync_dirty(entityType,localId,generation,tombstone) VALUES('" + entityType + "'," + localID +
         ",1," + tombstone +
         ")\nON CONFLICT(entityType,localId) DO UPDATE SET generation=generation+1,tombstone=excluded.tombstone;";
}

}  // namespace

std::vector<std::string> generatedTriggers(const std::string& gate) {
  std::vector<std::string> triggers;
  static const char* events[] = {"INSERT", "UPDATE", "DELETE"};
  static const char* lowerEvents[] = {"insert", "update", "delete"};
  for (const auto& marked : markedTables) {
    for (int e = 0; e < 3; ++e) {
      std::string event = events[e];
      std::string row = event == "DELETE" ? "old" : "new";
      std::string text = "CREATE TRIGGER sync_" + std::string(marked.table) + "_" + lowerEvents[e];
      text += " AFTER " + event;
      if (event == "UPDATE" && marked.updateColumns) text += " OF " + std::string(marked.updateColumns);
      text += " ON " + std::string(marked.table) + "\nWHEN ";
      text += gate + " AND (" + replacingRow(marked.rowFilter, row) + ")";
      if (event == "UPDATE") text += marked.changeCondition;
      text += " BEGIN\n";
      text += markInsert(marked.entityType, replacingRow(marked.localID, row), event == "DELETE" ? "1" : "0");
      text += "\nEND;";
      triggers.push_back(std::move(text));
    }
  }
  for (const char* event : {"INSERT", "DELETE"}) {
    std::string row = std::string(event) == "DELETE" ? "old" : "new";
    std::string lower = std::string(event) == "DELETE" ? "delete" : "insert";
    std::string text = "CREATE TRIGGER sync_note_pin_" + lower + " AFTER " + event + " ON note_pin\nWHEN " + gate +
                       " AND EXISTS(SELECT 1 FROM note WHERE id=" + row + ".noteId) BEGIN\n" +
                       markInsert("note", row + ".noteId", "0") + "\nEND;";
    triggers.push_back(std::move(text));
  }
  return triggers;
}

}  // namespace sync_schema

namespace {

// ---- v1 to v7-privacy ----

void v1(Database& db) {
  db.execute(R"(CREATE TABLE note (
    id TEXT PRIMARY KEY,
    text TEXT,
    title TEXT NOT NULL DEFAULT '',
    titleKey TEXT NOT NULL DEFAULT '',
    subtitle TEXT NOT NULL DEFAULT '',
    createdAt DATETIME NOT NULL,
    modifiedAt DATETIME NOT NULL,
    location TEXT NOT NULL DEFAULT 'notes' CHECK (location IN ('notes', 'archive', 'trash')),
    trashedAt DATETIME,
    archivedAt DATETIME,
    isPinnedGlobal BOOLEAN NOT NULL DEFAULT 0,
    isReadOnly BOOLEAN NOT NULL DEFAULT 0,
    isLocked BOOLEAN NOT NULL DEFAULT 0,
    encryptedPayload BLOB,
    revision INTEGER NOT NULL DEFAULT 1,
    deletedAt DATETIME
);
CREATE INDEX note_on_modifiedAt ON note(modifiedAt);
CREATE INDEX note_on_titleKey ON note(titleKey);
CREATE TABLE note_ui_state (
    noteId TEXT PRIMARY KEY REFERENCES note(id) ON DELETE CASCADE,
    foldState TEXT,
    selection TEXT,
    scrollTop DOUBLE
);
CREATE TABLE setting (
    key TEXT PRIMARY KEY,
    value TEXT NOT NULL
);)");
}

void v2(Database& db) {
  db.execute(R"(CREATE TABLE new_note (
    id TEXT PRIMARY KEY,
    text TEXT NOT NULL DEFAULT '',
    title TEXT NOT NULL DEFAULT '',
    titleKey TEXT NOT NULL DEFAULT '',
    subtitle TEXT NOT NULL DEFAULT '',
    createdAt DATETIME NOT NULL,
    modifiedAt DATETIME NOT NULL,
    location TEXT NOT NULL DEFAULT 'notes' CHECK (location IN ('notes', 'archive', 'trash')),
    trashedAt DATETIME,
    archivedAt DATETIME,
    isPinnedGlobal BOOLEAN NOT NULL DEFAULT 0,
    isReadOnly BOOLEAN NOT NULL DEFAULT 0,
    isLocked BOOLEAN NOT NULL DEFAULT 0,
    encryptedPayload BLOB,
    revision INTEGER NOT NULL DEFAULT 1,
    deletedAt DATETIME
);
INSERT INTO new_note (id, text, title, titleKey, subtitle, createdAt, modifiedAt, location, trashedAt, archivedAt,
                      isPinnedGlobal, isReadOnly, isLocked, encryptedPayload, revision, deletedAt)
    SELECT id, COALESCE(text, ''), title, titleKey, subtitle, createdAt, modifiedAt, location, trashedAt, archivedAt,
           isPinnedGlobal, isReadOnly, isLocked, encryptedPayload, revision, deletedAt
    FROM note;
DROP TABLE note;
ALTER TABLE new_note RENAME TO note;
CREATE INDEX note_on_modifiedAt ON note(modifiedAt);
CREATE INDEX note_on_titleKey ON note(titleKey);
CREATE TABLE tag (
    id TEXT PRIMARY KEY,
    pathKey TEXT NOT NULL UNIQUE,
    displayPath TEXT NOT NULL,
    iconName TEXT,
    isPinned BOOLEAN NOT NULL DEFAULT 0,
    sortIndex INTEGER
);
CREATE TABLE note_tag (
    noteId TEXT NOT NULL REFERENCES note(id) ON DELETE CASCADE,
    tagId TEXT NOT NULL REFERENCES tag(id) ON DELETE CASCADE,
    isDirect BOOLEAN NOT NULL,
    PRIMARY KEY (noteId, tagId)
);
CREATE INDEX note_tag_on_tagId ON note_tag(tagId);
CREATE TABLE note_pin (
    noteId TEXT NOT NULL REFERENCES note(id) ON DELETE CASCADE,
    tagId TEXT NOT NULL REFERENCES tag(id) ON DELETE CASCADE,
    PRIMARY KEY (noteId, tagId)
);
CREATE INDEX note_pin_on_tagId ON note_pin(tagId);
CREATE TABLE wiki_link (
    sourceNoteId TEXT NOT NULL REFERENCES note(id) ON DELETE CASCADE,
    ordinal INTEGER NOT NULL,
    targetKey TEXT NOT NULL,
    targetTitle TEXT NOT NULL,
    targetHeading TEXT,
    alias TEXT,
    PRIMARY KEY (sourceNoteId, ordinal)
);
CREATE INDEX wiki_link_on_targetKey ON wiki_link(targetKey);
CREATE TABLE heading (
    noteId TEXT NOT NULL REFERENCES note(id) ON DELETE CASCADE,
    ordinal INTEGER NOT NULL,
    level INTEGER NOT NULL,
    text TEXT NOT NULL,
    line INTEGER NOT NULL,
    PRIMARY KEY (noteId, ordinal)
);
CREATE TABLE note_stats (
    noteId TEXT PRIMARY KEY REFERENCES note(id) ON DELETE CASCADE,
    openTodos INTEGER NOT NULL DEFAULT 0,
    doneTodos INTEGER NOT NULL DEFAULT 0,
    hasCode BOOLEAN NOT NULL DEFAULT 0,
    hasImages BOOLEAN NOT NULL DEFAULT 0,
    hasFiles BOOLEAN NOT NULL DEFAULT 0,
    isEmpty BOOLEAN NOT NULL DEFAULT 1,
    attachmentNames TEXT NOT NULL DEFAULT ''
);)");
}

void v2b(Database& db) {
  db.execute("ALTER TABLE note_stats ADD COLUMN firstImage TEXT");
  migration_steps::reindexAllNotes(db);
}

void v3(Database& db) {
  db.execute(R"(CREATE TABLE external_ref (
    source TEXT NOT NULL,
    externalId TEXT NOT NULL,
    noteId TEXT REFERENCES note(id) ON DELETE SET NULL,
    lastSeenModified DATETIME,
    lastSeenHash TEXT,
    lastSeenTextHash TEXT,
    lastSeenMeta TEXT,
    importedRevision INTEGER,
    importedTextHash TEXT,
    PRIMARY KEY (source, externalId)
);
CREATE INDEX external_ref_on_noteId ON external_ref(noteId);
CREATE TABLE staging_batch (
    id TEXT PRIMARY KEY,
    noteId TEXT NOT NULL,
    replacing BOOLEAN NOT NULL,
    filenames TEXT NOT NULL,
    createdAt DATETIME NOT NULL
);)");
}

// Keeps both full-text indexes equal to note_search_content.
const char* const searchTriggersText =
    R"(CREATE TRIGGER note_search_content_ai AFTER INSERT ON note_search_content BEGIN
    INSERT INTO note_fts(rowid, title, body, attachmentNames, ocrText)
        VALUES (new.rowid, new.title, new.body, new.attachmentNames, new.ocrText);
    INSERT INTO note_fts_trigram(rowid, title, body, attachmentNames, ocrText)
        VALUES (new.rowid, new.title, new.body, new.attachmentNames, new.ocrText);
END;
CREATE TRIGGER note_search_content_ad AFTER DELETE ON note_search_content BEGIN
    INSERT INTO note_fts(note_fts, rowid, title, body, attachmentNames, ocrText)
        VALUES ('delete', old.rowid, old.title, old.body, old.attachmentNames, old.ocrText);
    INSERT INTO note_fts_trigram(note_fts_trigram, rowid, title, body, attachmentNames, ocrText)
        VALUES ('delete', old.rowid, old.title, old.body, old.attachmentNames, old.ocrText);
END;
CREATE TRIGGER note_search_content_au AFTER UPDATE ON note_search_content BEGIN
    INSERT INTO note_fts(note_fts, rowid, title, body, attachmentNames, ocrText)
        VALUES ('delete', old.rowid, old.title, old.body, old.attachmentNames, old.ocrText);
    INSERT INTO note_fts_trigram(note_fts_trigram, rowid, title, body, attachmentNames, ocrText)
        VALUES ('delete', old.rowid, old.title, old.body, old.attachmentNames, old.ocrText);
    INSERT INTO note_fts(rowid, title, body, attachmentNames, ocrText)
        VALUES (new.rowid, new.title, new.body, new.attachmentNames, new.ocrText);
    INSERT INTO note_fts_trigram(rowid, title, body, attachmentNames, ocrText)
        VALUES (new.rowid, new.title, new.body, new.attachmentNames, new.ocrText);
END;)";

void v4(Database& db) {
  db.execute(R"(CREATE TABLE note_search_content (
    rowid INTEGER PRIMARY KEY,
    noteId TEXT NOT NULL UNIQUE REFERENCES note(id) ON DELETE CASCADE,
    title TEXT NOT NULL DEFAULT '',
    body TEXT NOT NULL DEFAULT '',
    attachmentNames TEXT NOT NULL DEFAULT '',
    ocrText TEXT NOT NULL DEFAULT ''
);
CREATE VIRTUAL TABLE note_fts USING fts5(
    title, body, attachmentNames, ocrText,
    content='note_search_content', content_rowid='rowid',
    tokenize='unicode61 remove_diacritics 2', prefix='2 3'
);
CREATE VIRTUAL TABLE note_fts_trigram USING fts5(
    title, body, attachmentNames, ocrText,
    content='note_search_content', content_rowid='rowid',
    tokenize='trigram case_sensitive 0 remove_diacritics 1'
);
)" + std::string(searchTriggersText));
  migration_steps::fillFirstSearchRows(db);
}

void v5(Database& db) {
  migration_steps::rewriteSearchRowsInSearchForm(db);
}

void v6(Database& db) {
  db.execute(R"(CREATE TABLE workspace (
    pathKey TEXT PRIMARY KEY,
    displayPath TEXT NOT NULL,
    lastUsedAt DATETIME NOT NULL
);)");
}

void v7(Database& db) {
  db.execute(R"(CREATE TABLE attachment (
    id TEXT NOT NULL PRIMARY KEY,
    noteId TEXT NOT NULL REFERENCES note(id) ON DELETE CASCADE,
    filename TEXT NOT NULL,
    filenameKey TEXT NOT NULL,
    createdAt DATETIME NOT NULL,
    updatedAt DATETIME NOT NULL,
    deletedAt DATETIME,
    uti TEXT,
    width INTEGER,
    height INTEGER,
    byteSize INTEGER,
    fileModifiedAt DATETIME,
    sha256 TEXT,
    ocrState TEXT NOT NULL DEFAULT 'pending'
        CHECK (ocrState IN ('pending', 'done', 'none', 'failed', 'skipped', 'locked', 'missing')),
    ocrText TEXT,
    ocrAt DATETIME,
    ocrVersion INTEGER,
    UNIQUE (noteId, filenameKey)
);
CREATE INDEX attachment_on_state ON attachment(ocrState);
CREATE INDEX attachment_on_sha256 ON attachment(sha256);)");
  migration_steps::fillFirstAttachmentRows(db);
}

void v7Privacy(Database& db) {
  db.execute(R"(CREATE TABLE crypto_envelope (
    id INTEGER PRIMARY KEY CHECK (id = 1),
    envelope BLOB NOT NULL
);
CREATE TABLE privacy_transition (
    noteId TEXT PRIMARY KEY REFERENCES note(id) ON DELETE CASCADE,
    targetLocked BOOLEAN NOT NULL,
    filenames TEXT NOT NULL
);
INSERT INTO note_fts(note_fts, rank) VALUES ('secure-delete', 1);
INSERT INTO note_fts_trigram(note_fts_trigram, rank) VALUES ('secure-delete', 1);)");
}

// ---- Sync queue tables ----

const char* const syncTablesText =
    "CREATE TABLE sync_control (\n    id INTEGER PRIMARY KEY CHECK(id = 1),\n    enabled BOOLEAN NOT NULL DEFAULT 0,\n"
    "    applying BOOLEAN NOT NULL DEFAULT 0,\n    accountId TEXT\n);\nINSERT INTO sync_control(id) VALUES(1);\n"
    "CREATE TABLE sync_dirty (\n    entityType TEXT NOT NULL, localId TEXT NOT NULL,\n"
    "    generation INTEGER NOT NULL DEFAULT 1, tombstone BOOLEAN NOT NULL DEFAULT 0,\n"
    "    PRIMARY KEY(entityType, localId)\n);\n"
    "CREATE TABLE sync_entity_state (\n    entityType TEXT NOT NULL, localId TEXT NOT NULL, entityId TEXT NOT NULL,\n"
    "    serverRevision INTEGER NOT NULL DEFAULT 0,\n    PRIMARY KEY(entityType, localId), UNIQUE(entityType, "
    "entityId)\n);\n"
    "CREATE TABLE sync_outbox (\n    ordinal INTEGER PRIMARY KEY AUTOINCREMENT,\n"
    "    mutationId TEXT NOT NULL UNIQUE, entityType TEXT NOT NULL, localId TEXT NOT NULL,\n"
    "    generation INTEGER NOT NULL, wireMutation BLOB NOT NULL,\n    UNIQUE(entityType, localId)\n);\n"
    "CREATE TABLE sync_shadow (\n    entityType TEXT NOT NULL, entityId TEXT NOT NULL,\n"
    "    serverRevision INTEGER NOT NULL, sequence INTEGER NOT NULL, wireEntity BLOB NOT NULL,\n"
    "    PRIMARY KEY(entityType, entityId)\n);\n"
    "CREATE TABLE sync_cursor (\n    id INTEGER PRIMARY KEY CHECK(id = 1), sequence INTEGER NOT NULL DEFAULT 0\n);\n"
    "INSERT INTO sync_cursor(id) VALUES(1);\n"
    "CREATE TABLE sync_device (\n    id INTEGER PRIMARY KEY CHECK(id = 1), deviceId TEXT NOT NULL, accountId TEXT NOT "
    "NULL,\n    endpoint TEXT NOT NULL, envelope BLOB NOT NULL, wrappedMasterKey TEXT NOT NULL\n);\n"
    "CREATE TABLE sync_blob_state (\n    hash TEXT PRIMARY KEY, data BLOB, localPath TEXT,\n"
    "    byteSize INTEGER NOT NULL, uploaded BOOLEAN NOT NULL DEFAULT 0,\n"
    "    multipartId TEXT, completedParts TEXT,\n    CHECK((data IS NULL) != (localPath IS NULL))\n);";

const char* const stagedAttachmentBody =
    "    INSERT INTO sync_dirty(entityType,localId,generation,tombstone)\n"
    "    SELECT 'attachment',id,1,0 FROM attachment WHERE noteId=new.noteId\n"
    "    ON CONFLICT(entityType,localId) DO UPDATE SET generation=generation+1,tombstone=0;\nEND;";

const char* const purgeNoteBody =
    "    INSERT INTO sync_dirty(entityType,localId,generation,tombstone)\n    VALUES('note',old.noteId,1,0)\n"
    "    ON CONFLICT(entityType,localId) DO UPDATE SET generation=generation+1,tombstone=0;\nEND;";

void v8Sync(Database& db) {
  db.execute(syncTablesText);
  for (const auto& trigger : sync_schema::generatedTriggers(sync_schema::enabledGate)) db.execute(trigger);
}

void v9SyncContent(Database& db) {
  db.execute(std::string(
                 "CREATE TABLE sync_attachment_cache (\n    attachmentId TEXT PRIMARY KEY,\n"
                 "    generation INTEGER NOT NULL,\n    fingerprint TEXT NOT NULL,\n"
                 "    encryptedDescriptor BLOB NOT NULL,\n    blobHash TEXT NOT NULL REFERENCES sync_blob_state(hash)\n"
                 ");\nCREATE TABLE sync_inbox (\n    sequence INTEGER PRIMARY KEY,\n"
                 "    entityType TEXT NOT NULL, entityId TEXT NOT NULL,\n"
                 "    serverRevision INTEGER NOT NULL, wireEntity BLOB NOT NULL,\n"
                 "    waitingForUnlock BOOLEAN NOT NULL DEFAULT 0\n);\n"
                 "CREATE INDEX sync_inbox_entity ON sync_inbox(entityType,entityId,serverRevision);\n"
                 "CREATE TABLE sync_conflict (\n    noteId TEXT PRIMARY KEY REFERENCES note(id) ON DELETE CASCADE,\n"
                 "    originalNoteId TEXT NOT NULL, rejectedMutationId TEXT NOT NULL,\n"
                 "    remoteRevision INTEGER NOT NULL\n);\n"
                 "CREATE TRIGGER sync_staged_attachment AFTER INSERT ON staging_batch\n"
                 "WHEN (SELECT enabled=1 AND applying=0 FROM sync_control WHERE id=1) BEGIN\n") +
             stagedAttachmentBody);
}

void v10Backup(Database& db) {
  db.execute(R"(CREATE TABLE backup_catalog (
    id TEXT PRIMARY KEY,
    filename TEXT NOT NULL UNIQUE,
    createdAt DATETIME NOT NULL,
    plaintextNoteIds TEXT NOT NULL
);)");
}

void v11SyncReceipts(Database& db) {
  db.execute("CREATE TABLE sync_receipt(mutationId TEXT PRIMARY KEY,receiptHash TEXT NOT NULL)");
}

void v12SyncImportCleanup(Database& db) {
  db.execute("CREATE TABLE sync_import_cleanup(noteId TEXT PRIMARY KEY)");
}

void v13SyncAttachmentPurge(Database& db) {
  db.execute(std::string("CREATE TRIGGER sync_attachment_purge_note AFTER DELETE ON attachment\n"
                         "WHEN (SELECT enabled=1 AND applying=0 FROM sync_control WHERE id=1)\n"
                         "  AND EXISTS(SELECT 1 FROM note WHERE id=old.noteId) BEGIN\n") +
             purgeNoteBody +
             "\nINSERT INTO sync_dirty(entityType,localId,generation,tombstone)\nSELECT 'note',id,1,0 FROM note\n"
             "WHERE (SELECT enabled=1 AND applying=0 FROM sync_control WHERE id=1)\n"
             "ON CONFLICT(entityType,localId) DO UPDATE SET generation=generation+1,tombstone=0;");
}

void v14SyncCaptureBeforeUpload(Database& db) {
  for (const char* table : {"note", "attachment", "tag", "setting", "external_ref", "crypto_envelope"}) {
    for (const char* event : {"insert", "update", "delete"}) {
      db.execute(std::string("DROP TRIGGER sync_") + table + "_" + event);
    }
  }
  for (const char* trigger :
       {"sync_note_pin_insert", "sync_note_pin_delete", "sync_staged_attachment", "sync_attachment_purge_note"}) {
    db.execute(std::string("DROP TRIGGER ") + trigger);
  }
  for (const auto& trigger : sync_schema::generatedTriggers(sync_schema::accountGate)) db.execute(trigger);
  std::string gate = sync_schema::accountGate;
  db.execute("CREATE TRIGGER sync_staged_attachment AFTER INSERT ON staging_batch\nWHEN " + gate + " BEGIN\n" +
             stagedAttachmentBody + "\nCREATE TRIGGER sync_attachment_purge_note AFTER DELETE ON attachment\nWHEN " +
             gate + " AND EXISTS(SELECT 1 FROM note WHERE id=old.noteId) BEGIN\n" + purgeNoteBody);
}

// ---- Focus, cloud bookkeeping, note type, receipts, previews ----

void v15Focus(Database& db) {
  db.execute(R"(ALTER TABLE note ADD COLUMN captureSource TEXT
    CHECK (captureSource IN ('share', 'voice', 'lockscreen', 'shortcut', 'command', 'mcp'));
ALTER TABLE note_ui_state ADD COLUMN lastOpenedAt DATETIME;
CREATE TABLE focus_hide (
    candidateKey TEXT PRIMARY KEY,
    noteId TEXT REFERENCES note(id) ON DELETE CASCADE,
    hiddenUntil DATETIME NOT NULL
);
CREATE TABLE note_ping (
    id TEXT PRIMARY KEY,
    noteId TEXT NOT NULL REFERENCES note(id) ON DELETE CASCADE,
    anchorLine INTEGER,
    anchorHash TEXT,
    fireAt DATETIME NOT NULL,
    firedAt DATETIME,
    createdAt DATETIME NOT NULL,
    CHECK ((anchorLine IS NULL) = (anchorHash IS NULL))
);
CREATE UNIQUE INDEX note_ping_target ON note_ping(noteId, COALESCE(anchorLine, 0), COALESCE(anchorHash, ''));
CREATE INDEX note_ping_on_fireAt ON note_ping(fireAt);
CREATE TABLE note_snapshot (
    id TEXT PRIMARY KEY,
    noteId TEXT NOT NULL REFERENCES note(id) ON DELETE CASCADE,
    takenAt DATETIME NOT NULL,
    text TEXT,
    sealedText BLOB,
    CHECK ((text IS NULL) != (sealedText IS NULL))
);
CREATE INDEX note_snapshot_on_note ON note_snapshot(noteId, takenAt);
CREATE TABLE capture_receipt (
    itemId TEXT PRIMARY KEY,
    noteId TEXT,
    processedAt DATETIME NOT NULL
);
CREATE TABLE notification_ledger (
    identifier TEXT PRIMARY KEY,
    kind TEXT NOT NULL CHECK (kind IN ('reminder', 'timer')),
    pingId TEXT,
    noteId TEXT,
    contentHash TEXT,
    recordedAt DATETIME NOT NULL
);
CREATE INDEX notification_ledger_on_note ON notification_ledger(noteId);)");
}

void v16CloudKitNative(Database& db) {
  db.execute(
      "ALTER TABLE sync_control ADD COLUMN backend TEXT NOT NULL DEFAULT 'none'\n"
      "  CHECK(backend IN ('none','cloudflare','cloudkit'));");
  db.execute("UPDATE sync_control SET backend='cloudflare' WHERE accountId IS NOT NULL;");
  db.execute(
      "CREATE TRIGGER sync_control_backend_binding AFTER UPDATE OF accountId ON sync_control\n"
      "WHEN new.accountId IS NOT NULL AND new.backend='none' BEGIN\n"
      "    UPDATE sync_control SET backend='cloudflare' WHERE id=new.id;\nEND;");
  db.execute(R"(CREATE TABLE ck_state (
    id INTEGER PRIMARY KEY CHECK (id = 1),
    containerId TEXT,
    zoneName TEXT,
    accountId TEXT,
    cloudUserHash TEXT,
    generation INTEGER NOT NULL DEFAULT 0,
    zoneState TEXT NOT NULL DEFAULT 'unknown' CHECK (zoneState IN ('unknown', 'created', 'removed')),
    zoneRemovedReason TEXT,
    fenced BOOLEAN NOT NULL DEFAULT 0,
    engineState BLOB,
    bundleRevision INTEGER NOT NULL DEFAULT 0,
    recoveryState TEXT NOT NULL DEFAULT 'none'
        CHECK (recoveryState IN ('none', 'pending', 'saved', 'acknowledgedSkip')),
    lastAppBuild TEXT,
    fetchEpoch INTEGER NOT NULL DEFAULT 0
);
INSERT INTO ck_state (id) VALUES (1);
CREATE TABLE ck_record (
    entityType TEXT NOT NULL,
    entityId TEXT NOT NULL,
    systemFields BLOB NOT NULL,
    ancestor BLOB NOT NULL,
    ver INTEGER NOT NULL,
    inc TEXT NOT NULL,
    supersededIncs TEXT NOT NULL DEFAULT '[]',
    PRIMARY KEY (entityType, entityId)
);
CREATE TABLE ck_inflight (
    entityType TEXT NOT NULL,
    entityId TEXT NOT NULL,
    localId TEXT NOT NULL,
    generation INTEGER NOT NULL,
    attemptId TEXT NOT NULL UNIQUE,
    baseSystemFields BLOB,
    baseAncestor BLOB,
    baseVer INTEGER NOT NULL DEFAULT 0,
    inc TEXT NOT NULL,
    sealed BLOB NOT NULL,
    blobRefs TEXT NOT NULL DEFAULT '[]',
    state TEXT NOT NULL DEFAULT 'prepared' CHECK (state IN ('prepared', 'sending', 'unknown')),
    generationOfAccount INTEGER NOT NULL,
    preparedAt DATETIME NOT NULL,
    PRIMARY KEY (entityType, entityId)
);
CREATE TABLE ck_send_result (
    attemptId TEXT PRIMARY KEY,
    accountGeneration INTEGER NOT NULL,
    outcome BLOB NOT NULL,
    recordedAt DATETIME NOT NULL
);
CREATE TABLE ck_remote (
    recordName TEXT PRIMARY KEY,
    entityType TEXT NOT NULL,
    entityId TEXT NOT NULL,
    inc TEXT NOT NULL,
    incs TEXT NOT NULL DEFAULT '[]',
    ver INTEGER NOT NULL,
    sid TEXT NOT NULL,
    sids TEXT NOT NULL,
    systemFields BLOB NOT NULL,
    sealed BLOB,
    sealedPath TEXT,
    sealedSha256 TEXT,
    blobRefs TEXT NOT NULL DEFAULT '[]',
    receivedAt DATETIME NOT NULL,
    waitingFor TEXT CHECK (waitingFor IN ('unlock', 'dependency'))
);
CREATE TABLE ck_quarantine (
    recordName TEXT PRIMARY KEY,
    entityType TEXT,
    entityId TEXT,
    reason TEXT NOT NULL,
    v INTEGER,
    rawFields BLOB NOT NULL,
    pinnedAssets TEXT NOT NULL DEFAULT '[]',
    ignoredByUser BOOLEAN NOT NULL DEFAULT 0,
    firstSeen DATETIME NOT NULL,
    attempts INTEGER NOT NULL DEFAULT 0
);
CREATE TABLE ck_missing (
    entityType TEXT NOT NULL,
    entityId TEXT NOT NULL,
    lastVer INTEGER NOT NULL,
    lastInc TEXT NOT NULL,
    detectedAt DATETIME NOT NULL,
    reason TEXT NOT NULL,
    PRIMARY KEY (entityType, entityId)
);
CREATE TABLE ck_blob_part (
    hash TEXT NOT NULL,
    part INTEGER NOT NULL,
    parts INTEGER NOT NULL,
    partBytes INTEGER NOT NULL,
    totalBytes INTEGER NOT NULL,
    partSha256 TEXT NOT NULL,
    state TEXT NOT NULL CHECK (state IN ('uploaded', 'verified')),
    verifiedAt DATETIME,
    PRIMARY KEY (hash, part)
);)");
}

void v17CloudKitAttemptChain(Database& db) {
  db.execute(R"(ALTER TABLE ck_record ADD COLUMN sids TEXT NOT NULL DEFAULT '[]';
ALTER TABLE ck_inflight ADD COLUMN sids TEXT NOT NULL DEFAULT '[]';
UPDATE ck_inflight SET sids = json_array(attemptId);)");
}

void v18CloudKitKeyBundleCache(Database& db) {
  db.execute(R"(ALTER TABLE ck_state ADD COLUMN keyBundleCache BLOB;
ALTER TABLE ck_state ADD COLUMN switchedOn BOOLEAN NOT NULL DEFAULT 0;
ALTER TABLE ck_state ADD COLUMN deletedStarters TEXT;)");
}

void v19NoteType(Database& db) {
  db.execute(R"(ALTER TABLE note ADD COLUMN noteType TEXT;
CREATE INDEX note_on_noteType ON note(noteType);)");
  migration_steps::fillNoteTypes(db);
}

void v20WatchCapture(Database& db) {
  db.execute(R"(CREATE TABLE watch_command_receipt (
    epoch TEXT NOT NULL,
    commandID TEXT NOT NULL,
    requestMetadata TEXT NOT NULL,
    result BLOB NOT NULL,
    recordedAt DATETIME NOT NULL,
    PRIMARY KEY (epoch, commandID)
);)");
}

void v21LinkPreview(Database& db) {
  // Locking a note forgets the previews of the links in its plain text, also
  // where the cached url has the text's parentheses percent-encoded.
  db.execute(R"(CREATE TABLE link_preview (
    url TEXT NOT NULL PRIMARY KEY,
    title TEXT,
    summary TEXT,
    image BLOB,
    fetched_at DATETIME NOT NULL,
    status TEXT NOT NULL
);
CREATE TRIGGER link_preview_forget_locked AFTER UPDATE OF isLocked ON note
WHEN old.isLocked = 0 AND new.isLocked = 1 BEGIN
    DELETE FROM link_preview WHERE url != '' AND (instr(old.text, url) > 0
        OR instr(replace(replace(old.text, '(', '%28'), ')', '%29'), url) > 0);
END;)");
}

void v22ListOrder(Database& db) {
  // The default order of a location's list (pinned first, newest change
  // first, then id), so a page of it is read in order instead of sorting
  // every note first.
  db.execute(R"(CREATE INDEX note_on_listOrder ON note(location, isPinnedGlobal DESC, modifiedAt DESC, id)
    WHERE deletedAt IS NULL;)");
}

void v23SearchRowIDs(Database& db) {
  // A search row takes its note's rowid, so a full-text hit names the note
  // row directly. The triggers are set aside while rows move and both
  // indexes are rebuilt once at the end.
  db.execute(R"(DROP TRIGGER note_search_content_ai;
DROP TRIGGER note_search_content_ad;
DROP TRIGGER note_search_content_au;)");
  migration_steps::giveSearchRowsNoteRowIDs(db);
  db.execute(std::string(searchTriggersText) + R"(
INSERT INTO note_fts(note_fts) VALUES ('rebuild');
INSERT INTO note_fts_trigram(note_fts_trigram) VALUES ('rebuild');)");
}

}  // namespace

DatabaseMigrator registerMigrations() {
  DatabaseMigrator migrator;
  const std::pair<const char*, void (*)(Database&)> list[] = {
      {"v1", v1},
      {"v2", v2},
      {"v2b", v2b},
      {"v3", v3},
      {"v4", v4},
      {"v5", v5},
      {"v6", v6},
      {"v7", v7},
      {"v7-privacy", v7Privacy},
      {"v8-sync", v8Sync},
      {"v9-sync-content", v9SyncContent},
      {"v10-backup", v10Backup},
      {"v11-sync-receipts", v11SyncReceipts},
      {"v12-sync-import-cleanup", v12SyncImportCleanup},
      {"v13-sync-attachment-purge", v13SyncAttachmentPurge},
      {"v14-sync-capture-before-upload", v14SyncCaptureBeforeUpload},
      {"v15-focus", v15Focus},
      {"v16-cloudkit-native", v16CloudKitNative},
      {"v17-cloudkit-attempt-chain", v17CloudKitAttemptChain},
      {"v18-cloudkit-key-bundle-cache", v18CloudKitKeyBundleCache},
      {"v19-note-type", v19NoteType},
      {"v20-watch-capture", v20WatchCapture},
      {"v21-link-preview", v21LinkPreview},
      {"v22-list-order", v22ListOrder},
      {"v23-search-rowids", v23SearchRowIDs},
  };
  for (const auto& [identifier, body] : list) {
    migrator.registerMigration(identifier, body, DatabaseMigrator::ForeignKeyChecks::deferred);
  }
  return migrator;
}

}  // namespace ravo
