-- Tables of the grid components, Oracle. Created by administrators; the program never creates them.
-- Oracle stores an empty text as NULL, so the text columns the grid may fill with an empty
-- text (a grid without an owning form, a view without a name) accept NULL, and the key is a
-- unique constraint rather than a primary key (which refuses NULL). Text lengths count
-- characters, as on the other databases, not bytes.
CREATE TABLE GER_GRID_USUARIO (
    USUARIO          NUMBER(10)          NOT NULL,
    NOME_UNIT        VARCHAR2(100 CHAR),
    NOME_GRID        VARCHAR2(100 CHAR),
    CONTADOR         NUMBER(10)          NOT NULL,
    DES_CONFIGURACAO VARCHAR2(60 CHAR),
    CONFIGURACAO     BLOB,
    OBSERVACAO       CLOB,
    CONSTRAINT UK_GER_GRID_USUARIO UNIQUE (USUARIO, NOME_UNIT, NOME_GRID, CONTADOR)
);
CREATE TABLE GER_FUNCAO_USUARIO (
    USUARIO NUMBER(10) NOT NULL,
    FUNCAO  NUMBER(10) NOT NULL,
    CONSTRAINT PK_GER_FUNCAO_USUARIO PRIMARY KEY (USUARIO, FUNCAO)
);
